// The listing form of one lexeme record.
#include "xmllex/lexer.hpp"

#include <array>
#include <charconv>
#include <string_view>

namespace xmllex {

namespace {

std::string_view labelOf(LexemeType type) {
    switch (type) {
        case LexemeType::None:
            return "none";
        case LexemeType::OpenTag:
            return "open tag";
        case LexemeType::CloseTag:
            return "close tag";
        case LexemeType::AttributeName:
            return "attribute name";
        case LexemeType::AttributeValue:
            return "attribute value";
        case LexemeType::InnerText:
            return "inner text";
    }
    return "";  // a code outside the six prints no label
}

void writeBytes(std::ostream& out, std::string_view bytes) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void writeNumber(std::ostream& out, std::int32_t value) {
    std::array<char, 12> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out.write(digits.data(), end - digits.data());
}

// The text up to its first NUL, each character as the byte of its value.
void writeText(std::ostream& out, const std::u16string& text) {
    std::array<char, 4096> bytes{};
    std::size_t used = 0;
    for (const char16_t c : text) {
        if (c == u'\0') {
            break;
        }
        bytes[used++] = c <= 0xFF ? static_cast<char>(c) : '?';
        if (used == bytes.size()) {
            out.write(bytes.data(), static_cast<std::streamsize>(used));
            used = 0;
        }
    }
    out.write(bytes.data(), static_cast<std::streamsize>(used));
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Lexeme* pLexeme) {
    if (pLexeme == nullptr) {
        return out;
    }
    writeBytes(out, "_______________________________________________\nText: ");
    writeText(out, pLexeme->text);
    writeBytes(out, "\nType: ");
    writeBytes(out, labelOf(pLexeme->type));
    writeBytes(out, "\nPosition: ");
    writeNumber(out, pLexeme->position);
    writeBytes(out, "\nLine number: ");
    writeNumber(out, pLexeme->lineNumber);
    writeBytes(out, "\nSymbol number: ");
    writeNumber(out, pLexeme->symbolNumber);
    writeBytes(out, "\n");
    return out;
}

}  // namespace xmllex
