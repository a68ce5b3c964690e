// The JSON Lines form of one lexeme record, and a text as a JSON string.
#include "xmllex/json_record.hpp"
#include "char_table.hpp"
#include "record_block.hpp"
#include "text_run.hpp"
#include "xmllex/utf8.hpp"

#include <cstddef>
#include <cstdint>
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

void putEscaped(RecordBlock& block, char c) {
    block.put('\\');
    switch (c) {
        case '"':
            block.put('"');
            return;
        case '\\':
            block.put('\\');
            return;
        case '\b':
            block.put('b');
            return;
        case '\f':
            block.put('f');
            return;
        case '\n':
            block.put('n');
            return;
        case '\r':
            block.put('r');
            return;
        case '\t':
            block.put('t');
            return;
        default: {
            const auto code = static_cast<unsigned char>(c);
            block.put("u00");
            block.put(hexDigits[code >> 4]);
            block.put(hexDigits[code & 0xF]);
            return;
        }
    }
}

// The text as a JSON string's contents; returns whether it was valid UTF-8. Kept inline in
// the record writer: called, it costs it a fifth more time on short texts.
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
    const auto putOther = [&valid](RecordBlock& into, std::string_view bytes, std::size_t at) {
        if (chars::is(bytes[at], chars::JsonEscaped)) {
            putEscaped(into, bytes[at]);
            return at + 1;
        }
        const int length = utf8CharacterLength(bytes.substr(at));
        if (length > 0) {
            into.put(bytes.substr(at, static_cast<std::size_t>(length)));
            return at + static_cast<std::size_t>(length);
        }
        into.put(replacement);
        valid = false;
        return at + static_cast<std::size_t>(-length);
    };
    putRuns(block, text, stepRoom, plainEnd, putOther);
    return valid;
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
    RecordBlock block(out, mostBytes(lexeme.text.size()));
    block.put(kindField);
    block.put(labelOf(lexeme.type));  // plain ASCII, nothing to escape
    block.put(textField);
    if (!putText(block, lexeme.text)) {
        block.reserve(bytesField.size());
        block.put(bytesField);
        putHex(block, lexeme.text);
    }
    block.reserve(afterText);
    block.put(positionField);
    block.putNumber(lexeme.position, kept.position);
    block.put(lineField);
    block.putNumber(lexeme.lineNumber, kept.line);
    block.put(columnField);
    block.putNumber(lexeme.symbolNumber, kept.column);
    block.put(startField);
    block.putNumber(lexeme.start, kept.start);
    block.put(recordEnd);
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
