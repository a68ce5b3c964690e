// The listing form of one lexeme record.
#include "xmllex/lexer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace xmllex {

namespace {

constexpr std::string_view textLine = "_______________________________________________\nText: ";

// The bytes between a record's text and its position, "\nType: <label>\nPosition: ", held
// in a fixed-size block so that each is copied with one fixed-size move.
struct TypeLines {
    std::array<char, 48> bytes{};
    std::size_t size = 0;
};

constexpr TypeLines typeLinesOf(std::string_view label) {
    TypeLines lines;
    for (std::string_view part :
         {std::string_view("\nType: "), label, std::string_view("\nPosition: ")}) {
        for (char c : part) {
            lines.bytes[lines.size++] = c;
        }
    }
    return lines;
}

// By kind code; the last entry serves a code outside the six, which prints no label.
constexpr std::array<TypeLines, 7> typeLines = {
    typeLinesOf("none"),
    typeLinesOf("open tag"),
    typeLinesOf("close tag"),
    typeLinesOf("attribute name"),
    typeLinesOf("attribute value"),
    typeLinesOf("inner text"),
    typeLinesOf(""),
};

const TypeLines& typeLinesFor(LexemeType type) {
    const auto code = static_cast<std::uint32_t>(type);  // a negative code is out of range too
    return typeLines[std::min<std::uint32_t>(code, typeLines.size() - 1)];
}

// Writes the value's decimal form at p, at most 11 bytes, and returns its end.
char* putNumber(char* p, std::int32_t value) { return std::to_chars(p, p + 11, value).ptr; }

char byteOf(char16_t c) { return c <= 0xFF ? static_cast<char>(c) : '?'; }

// Characters are looked at in blocks of eight: plain loops without branches, which the
// compiler turns into a few vector steps.
constexpr std::size_t textBlock = 8;

// Whether one of the `textBlock` characters from p on is NUL: read as words of four, in
// each of which a NUL is the one character whose top bit is off before 1 is taken away
// and on after it (a borrow only comes from a NUL below).
bool blockHasNul(const char16_t* p) {
    constexpr std::uint64_t ones = 0x0001000100010001;
    constexpr std::uint64_t tops = 0x8000800080008000;
    std::array<std::uint64_t, textBlock / 4> words{};
    std::memcpy(words.data(), p, sizeof words);
    return (((words[0] - ones) & ~words[0]) | ((words[1] - ones) & ~words[1])) & tops;
}

// The text up to its first NUL.
std::u16string_view beforeNul(std::u16string_view text) {
    std::size_t i = 0;
    while (i + textBlock <= text.size() && !blockHasNul(text.data() + i)) {
        i += textBlock;
    }
    return text.substr(0, text.find(u'\0', i));
}

// Each character as the byte of its value; one above 255 has no byte and becomes '?'.
char* putText(char* p, std::u16string_view text) {
    std::size_t i = 0;
    for (; i + textBlock <= text.size(); i += textBlock) {
        for (std::size_t k = 0; k < textBlock; ++k) {
            p[i + k] = byteOf(text[i + k]);
        }
    }
    for (; i < text.size(); ++i) {
        p[i] = byteOf(text[i]);
    }
    return p + text.size();
}

// The most bytes a record takes besides its text: the fixed lines, the type lines' block
// and three numbers of up to 11 bytes.
constexpr std::size_t numberRoom = 11;  // "-2147483648"
constexpr std::string_view lineLine = "\nLine number: ";
constexpr std::string_view symbolLine = "\nSymbol number: ";
constexpr std::size_t recordFrame = textLine.size() + sizeof(TypeLines::bytes) + 3 * numberRoom +
                                    lineLine.size() + symbolLine.size() + 1;

// Hands the bytes to the stream's buffer, or marks the stream bad.
void send(std::ostream& out, const char* begin, const char* end) {
    // straight to the stream's buffer: the operator has checked the stream already
    const auto count = static_cast<std::streamsize>(end - begin);
    if (out.rdbuf()->sputn(begin, count) != count) {
        out.setstate(std::ios_base::badbit);
    }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Lexeme* pLexeme) {
    if (pLexeme == nullptr || !out) {
        return out;
    }
    std::u16string_view text = beforeNul(pLexeme->text);  // the text ends at its first NUL

    // the whole record is made in one block and handed on in one piece; a long text goes
    // through the block in pieces between the first line and the rest
    std::array<char, 1024> block;
    char* p = block.data();
    std::memcpy(p, textLine.data(), textLine.size());
    p += textLine.size();
    constexpr std::size_t textRoom = block.size() - recordFrame;
    while (text.size() > textRoom) {
        const auto used = static_cast<std::size_t>(p - block.data());
        const std::size_t count = std::min(text.size(), block.size() - used);
        send(out, block.data(), putText(p, text.substr(0, count)));
        text.remove_prefix(count);
        p = block.data();
    }
    p = putText(p, text);

    const TypeLines& lines = typeLinesFor(pLexeme->type);
    std::memcpy(p, lines.bytes.data(), lines.bytes.size());
    p = putNumber(p + lines.size, pLexeme->position);
    p = std::copy(lineLine.begin(), lineLine.end(), p);
    p = putNumber(p, pLexeme->lineNumber);
    p = std::copy(symbolLine.begin(), symbolLine.end(), p);
    p = putNumber(p, pLexeme->symbolNumber);
    *p++ = '\n';
    send(out, block.data(), p);
    return out;
}

}  // namespace xmllex
