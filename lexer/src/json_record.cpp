// The JSON Lines form of one lexeme record.
#include "xmllex/json_record.hpp"
#include "char_table.hpp"
#include "decimal.hpp"
#include "put_area.hpp"
#include "text_run.hpp"
#include "xmllex/utf8.hpp"

#include <algorithm>
#include <array>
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

constexpr std::size_t numberRoom = decimal::numberLength + decimal::slack;

// The most bytes of a record after its text: the end of the bytes field, then the numbers.
constexpr std::size_t afterText = positionField.size() + lineField.size() + columnField.size() +
                                  startField.size() + 4 * numberRoom + recordEnd.size();

// The most bytes one step of the text writes: "\u001f" for a control character.
constexpr std::size_t stepRoom = 6;

// The most bytes a record with a text of `size` bytes takes: every byte escaped in the
// text, and two hexadecimal digits of it in the bytes field.
constexpr std::size_t mostBytes(std::size_t size) {
    return kindField.size() + 16 + textField.size() + stepRoom * size + bytesField.size() +
           2 * size + afterText;
}

constexpr std::string_view replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::string_view hexDigits = "0123456789abcdef";

// A byte copied into the string as it is: neither escaped nor part of a longer character.
bool isPlain(char c) { return !chars::is(c, chars::JsonEscaped | chars::High); }

// Where the record is made: in the buffer's own put area when it has room for the most
// that the record can take, else in a block on the stack that is handed on in one piece,
// one call into the buffer a record; a long text goes through the block in several.
class Block {
public:
    Block(std::streambuf& out, std::size_t most) : out_(out) {
        if (char* const pRoom = put_area::room(out, most)) {
            inPlace_ = true;
            begin_ = pRoom;
            p_ = pRoom;
            end_ = pRoom + most;
        }
    }

    // Makes room for `count` more bytes, handing on what the block holds when it has less.
    void reserve(std::size_t count) {
        if (static_cast<std::size_t>(end_ - p_) < count) {
            send();
        }
    }
    void put(std::string_view bytes) {
        if (!bytes.empty()) {  // an empty text may point nowhere
            std::memcpy(p_, bytes.data(), bytes.size());
        }
        p_ += bytes.size();
    }
    void put(char c) { *p_++ = c; }
    void putNumber(std::int64_t value) { p_ = decimal::putNumber(p_, value); }
    std::size_t room() const { return static_cast<std::size_t>(end_ - p_); }

    // Hands the rest on; false when the buffer took less than all that it was handed.
    bool finish() {
        send();
        return ok_;
    }

private:
    void send() {
        if (inPlace_) {
            put_area::commit(out_, p_);
            inPlace_ = false;  // whatever follows goes through the block
        } else {
            const auto count = static_cast<std::streamsize>(p_ - begin_);
            ok_ = ok_ && out_.sputn(begin_, count) == count;
        }
        begin_ = bytes_.data();
        p_ = begin_;
        end_ = bytes_.data() + bytes_.size();
    }

    std::streambuf& out_;
    std::array<char, 1024> bytes_;
    bool inPlace_ = false;
    char* begin_ = bytes_.data();
    char* p_ = begin_;
    char* end_ = bytes_.data() + bytes_.size();
    bool ok_ = true;
};

void putEscaped(Block& block, char c) {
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

// The text as a JSON string's contents; returns whether it was valid UTF-8.
bool putText(Block& block, std::string_view text) {
    bool valid = true;
    std::size_t i = 0;
    while (i < text.size()) {
        block.reserve(stepRoom + 1);
        // a run of plain bytes, as much of it as the block has room for
        const std::size_t limit = i + std::min(text.size() - i, block.room() - stepRoom);
        std::size_t end = i;
        while (end + 8 <= limit && text_run::isPlainJsonWord(text.data() + end)) {
            end += 8;
        }
        while (end < limit && isPlain(text[end])) {
            ++end;
        }
        block.put(text.substr(i, end - i));
        i = end;
        if (i == text.size() || i == limit) {
            continue;
        }
        if (chars::is(text[i], chars::JsonEscaped)) {
            putEscaped(block, text[i]);
            ++i;
            continue;
        }
        const int length = utf8CharacterLength(text.substr(i));
        if (length > 0) {
            block.put(text.substr(i, static_cast<std::size_t>(length)));
            i += static_cast<std::size_t>(length);
        } else {
            block.put(replacement);
            i += static_cast<std::size_t>(-length);
            valid = false;
        }
    }
    return valid;
}

void putHex(Block& block, std::string_view bytes) {
    for (const char c : bytes) {
        block.reserve(2);
        const auto code = static_cast<unsigned char>(c);
        block.put(hexDigits[code >> 4]);
        block.put(hexDigits[code & 0xF]);
    }
}

}  // namespace

bool writeJsonRecord(std::streambuf& out, const LexemeView<char>& lexeme) {
    Block block(out, mostBytes(lexeme.text.size()));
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
    block.putNumber(lexeme.position);
    block.put(lineField);
    block.putNumber(lexeme.lineNumber);
    block.put(columnField);
    block.putNumber(lexeme.symbolNumber);
    block.put(startField);
    block.putNumber(lexeme.start);
    block.put(recordEnd);
    return block.finish();
}

}  // namespace xmllex
