// The JSON Lines form of one lexeme record, and a text as a JSON string.
#include "xmllex/json_record.hpp"
#include "char_table.hpp"
#include "record_block.hpp"
#include "record_parts.hpp"
#include "text_run.hpp"
#include "xmllex/utf8.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace xmllex {

namespace {

// A record's fields in the order they are written; each after the first closes the string
// before it, or the number.
constexpr std::string_view kindField = R"({"kind":")";
constexpr std::string_view textField = R"(","text":")";
constexpr std::string_view bytesField = R"(","bytes":")";
constexpr std::string_view positionField = R"(","position":)";
constexpr std::string_view lineField = R"(,"line":)";
constexpr std::string_view columnField = R"(,"column":)";
constexpr std::string_view startField = R"(,"start":)";
constexpr std::string_view recordEnd = "}\n";

// The fields before the text, with the kind's label: at most 34 bytes, in three blocks of 16.
constexpr std::size_t kindFieldsRoom = 48;
constexpr auto kindFields = record_parts::aroundEachLabel<kindFieldsRoom>(kindField, textField);

// The most bytes of a record after its text: the end of the bytes field, then the numbers.
constexpr std::size_t afterText = positionField.size() + lineField.size() + columnField.size() +
                                  startField.size() + 4 * RecordBlock::numberRoom +
                                  recordEnd.size();

// The most bytes one step of the text writes: "\u001f" for a control character.
constexpr std::size_t stepRoom = 6;

// The most bytes a record with a text of `size` bytes takes: every byte escaped in the
// text, and two hexadecimal digits of it in the bytes field.
constexpr std::size_t mostBytes(std::size_t size) {
    return kindField.size() + RecordBlock::labelRoom + textField.size() + stepRoom * size +
           bytesField.size() + 2 * size + afterText;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::string_view hexDigits = "0123456789abcdef";

// A byte copied into the string as it is: neither escaped nor part of a longer character.
bool isPlain(char c) { return !chars::is(c, chars::JsonEscaped | chars::High); }
constexpr auto plainWord = [](const char* p, auto word) {
    return text_run::isPlainJsonWord<decltype(word)>(p);
};

// The escape of c at p; returns its end.
char* putEscaped(char* p, char c) {
    *p++ = '\\';
    switch (c) {
        case '"':
            *p++ = '"';
            return p;
        case '\\':
            *p++ = '\\';
            return p;
        case '\b':
            *p++ = 'b';
            return p;
        case '\f':
            *p++ = 'f';
            return p;
        case '\n':
            *p++ = 'n';
            return p;
        case '\r':
            *p++ = 'r';
            return p;
        case '\t':
            *p++ = 't';
            return p;
        default: {
            const auto code = static_cast<unsigned char>(c);
            *p++ = 'u';
            *p++ = '0';
            *p++ = '0';
            *p++ = hexDigits[code >> 4];
            *p++ = hexDigits[code & 0xF];
            return p;
        }
    }
}

// What the byte at `at`, which is not plain, becomes at p, in at most stepRoom bytes: its
// escape, the whole character it starts, or U+FFFD for the broken sequence it starts, which
// makes the text not `valid`. Moves `at` past what it took; returns the end of what it put.
char* putOther(char* p, std::string_view bytes, std::size_t& at, bool& valid) {
    if (chars::is(bytes[at], chars::JsonEscaped)) {
        return putEscaped(p, bytes[at++]);
    }
    const int length = utf8CharacterLength(bytes.substr(at));
    const std::string_view put =
        length > 0 ? bytes.substr(at, static_cast<std::size_t>(length)) : replacement;
    valid = valid && length > 0;
    at += static_cast<std::size_t>(length > 0 ? length : -length);
    std::memcpy(p, put.data(), put.size());
    return p + put.size();
}

// The bytes of the whole two-byte characters from `at` on, each a lead from C2 to DF and a
// byte from 80 to BF: valid as they are ('привет'), copied with no call of the full rule.
// Out of line: inline, it costs every record of the writer more than it saves.
[[gnu::noinline]] std::size_t twoByteCharacters(std::string_view bytes, std::size_t at) {
    const auto byte = [&bytes](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t k = at;
    while (k + 1 < bytes.size() && byte(k) - 0xC2U <= 0xDFU - 0xC2U &&
           byte(k + 1) - 0x80U <= 0xBFU - 0x80U) {
        k += 2;
    }
    return k - at;
}

// The text as a JSON string's contents at p, where there is room for the most it can take;
// returns the end, and whether it was valid UTF-8 in `valid`.
char* putTextInPlace(char* p, std::string_view text, bool& valid) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t plain = putPlainStart(p, text.substr(i), plainWord, isPlain);
        p += plain;
        i += plain;
        if (i == text.size()) {
            break;
        }
        if (chars::is(text[i], chars::JsonEscaped)) {
            p = putEscaped(p, text[i++]);
        } else if (const std::size_t pairs = twoByteCharacters(text, i); pairs > 0) {
            std::memcpy(p, text.data() + i, pairs);
            p += pairs;
            i += pairs;
        } else {
            p = putOther(p, text, i, valid);
        }
    }
    return p;
}

// The same through a block of any room; returns whether the text was valid UTF-8. Kept
// inline in the record writer: called, it costs it a fifth more time on short texts.
[[gnu::always_inline]] inline bool putText(RecordBlock& block, std::string_view text) {
    bool valid = true;
    const auto plainEnd = [](std::string_view bytes, std::size_t from, std::size_t limit) {
        while (from + 8 <= limit && text_run::isPlainJsonWord(bytes.data() + from)) {
            from += 8;
        }
        while (from < limit && isPlain(bytes[from])) {
            ++from;
        }
        return from;
    };
    const auto putRest = [&valid](RecordBlock& into, std::string_view bytes, std::size_t at) {
        into.moveTo(putOther(into.at(), bytes, at, valid));
        return at;
    };
    putRuns(block, text, stepRoom, plainEnd, putRest);
    return valid;
}

// The fields after the text, from p on: the numbers, and the record's end.
char* putNumbers(char* p, const LexemeView<char>& lexeme, KeptNumbers& kept) {
    const auto put = [&p](std::string_view field) {
        std::memcpy(p, field.data(), field.size());
        p += field.size();
    };
    put(positionField);
    p = decimal::putNumber(p, lexeme.position, kept.position);
    put(lineField);
    p = decimal::putNumber(p, lexeme.lineNumber, kept.line);
    put(columnField);
    p = decimal::putNumber(p, lexeme.symbolNumber, kept.column);
    put(startField);
    p = decimal::putNumber(p, lexeme.start, kept.start);
    put(recordEnd);
    return p;
}

void putHex(RecordBlock& block, std::string_view bytes) {
    for (const char c : bytes) {
        block.reserve(2);
        const auto code = static_cast<unsigned char>(c);
        block.put(hexDigits[code >> 4]);
        block.put(hexDigits[code & 0xF]);
    }
}

}  // namespace

bool writeJsonRecord(std::streambuf& out, const LexemeView<char>& lexeme, KeptNumbers& kept) {
    const std::string_view text = lexeme.text;
    RecordBlock block(out, mostBytes(text.size()));
    // the block, in place or not, has room for the fields before the text
    block.moveTo(record_parts::putFixed(block.at(), record_parts::ofKind(kindFields, lexeme.type)));
    bool valid = true;
    if (block.inPlace()) {
        block.moveTo(putTextInPlace(block.at(), text, valid));
    } else {
        valid = putText(block, text);
    }
    if (!valid) {
        block.reserve(bytesField.size());
        block.put(bytesField);
        putHex(block, text);
    }
    block.reserve(afterText);
    block.moveTo(putNumbers(block.at(), lexeme, kept));
    return block.finish();
}

bool writeJsonRecord(std::streambuf& out, const LexemeView<char>& lexeme) {
    KeptNumbers kept;
    return writeJsonRecord(out, lexeme, kept);
}

bool writeJsonString(std::streambuf& out, std::string_view text) {
    RecordBlock block(out, 2 + stepRoom * text.size());
    block.put('"');
    putText(block, text);
    block.reserve(1);
    block.put('"');
    return block.finish();
}

}  // namespace xmllex
