// The tokenizer: one pass over the document text, driven by the current character and the
// kind of lexeme under construction (`lex.type`).
#include "xmllex/lexer.hpp"
#include "xmllex/symbols.hpp"

#include <memory>
#include <stdexcept>

namespace xmllex {

bool isNameSymbol(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'-' || c == u'.' || c == u':' ||
           (c >= 0x80 && c <= 0xFF) ||      // any byte of UTF-8 or an 8-bit code page
           (c >= 0x0410 && c <= 0x044F) ||  // Cyrillic capital and small letters
           c == 0x0401 || c == 0x0451;      // Cyrillic capital and small Io
}

bool isSpaceSymbol(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

void addLexeme(std::vector<Lexeme*>& pLexemes, Lexeme& lex) {
    auto pCopy = std::make_unique<Lexeme>(lex);
    pLexemes.push_back(pCopy.get());
    pCopy.release();
    lex.text.clear();
    lex.type = LexemeType::None;
    lex.position = 0;
}

namespace {

constexpr char16_t noCharacter = u'\0';

// The nearest non-blank character before index i, or NUL when there is none.
char16_t previousSignificant(const std::u16string& text, std::size_t i) {
    while (i > 0) {
        if (!isSpaceSymbol(text[--i])) {
            return text[i];
        }
    }
    return noCharacter;
}

// The nearest non-blank character after index i, or NUL when there is none.
char16_t nextSignificant(const std::u16string& text, std::size_t i) {
    while (++i < text.size()) {
        if (!isSpaceSymbol(text[i])) {
            return text[i];
        }
    }
    return noCharacter;
}

bool isQuote(char16_t c) { return c == u'"' || c == u'\''; }

// Values and inner text collect every character; the other kinds collect name symbols only.
bool collectsEverything(LexemeType type) {
    return type == LexemeType::AttributeValue || type == LexemeType::InnerText;
}

// A name symbol right after a blank, inside a tag: '<a x' or '<a x="1" y'. Not the first
// name after '<' ('< a'), and not the first or second character of the text.
bool startsAttributeName(const std::u16string& text, std::size_t i, LexemeType type) {
    return !collectsEverything(type) && i >= 2 && isSpaceSymbol(text[i - 1]) &&
           previousSignificant(text, i) != u'<';
}

}  // namespace

void splitIntoLexemes(std::vector<Lexeme*>& pLexemes, std::u16string xml) {
    if (xml.size() > maxTextLength) {
        throw std::length_error("document text too long for 32-bit positions");
    }
    Lexeme lex;
    char16_t openingQuote = noCharacter;  // the quote that opened the value being collected
    for (std::size_t i = 0; i < xml.size(); ++i) {
        const char16_t ch = xml[i];
        lex.position = static_cast<std::int32_t>(i);
        switch (ch) {
            case u'\n': { /* counts a line; never collected */
                ++lex.lineNumber;
                lex.symbolNumber = 0;
                break;
            }
            case u'<': { /* opens a tag or a closing tag; completes inner text */
                if (lex.type == LexemeType::InnerText) {
                    addLexeme(pLexemes, lex);
                }
                lex.type =
                    nextSignificant(xml, i) == u'/' ? LexemeType::CloseTag : LexemeType::OpenTag;
                lex.text.clear();
                break;
            }
            case u'"':
            case u'\'': { /* closes a value, opens one after '=', or is text */
                if (lex.type == LexemeType::AttributeValue && ch == openingQuote) {
                    addLexeme(pLexemes, lex);
                } else if (collectsEverything(lex.type)) {
                    // "it's": the other quote belongs to the value
                    lex.text.push_back(ch);
                } else if (previousSignificant(xml, i) == u'=') {
                    lex.type = LexemeType::AttributeValue;
                    lex.text.clear();
                    openingQuote = ch;
                }
                break;
            }
            case u'>': { /* completes a lexeme; may open inner text */
                // '<a x="1">' has completed its value at the quote already; inner text always
                // ends here, even 'say "hi">'
                if (lex.type == LexemeType::InnerText || !isQuote(previousSignificant(xml, i))) {
                    addLexeme(pLexemes, lex);
                }
                if (nextSignificant(xml, i) != u'<') {
                    lex.type = LexemeType::InnerText;
                    lex.text.clear();
                }
                break;
            }
            default: { /* a name symbol, '=' or any other character */
                if (isNameSymbol(ch)) {
                    if (startsAttributeName(xml, i, lex.type)) {
                        addLexeme(pLexemes, lex);
                        lex.type = LexemeType::AttributeName;
                    }
                    lex.text.push_back(ch);
                } else if (collectsEverything(lex.type)) {
                    lex.text.push_back(ch);
                } else if (ch == u'=' && isNameSymbol(previousSignificant(xml, i))) {
                    addLexeme(pLexemes, lex);
                }
                break;
            }
        }
        ++lex.symbolNumber;
    }
    // a lexeme still under construction here is dropped: '<a>text' lists only the tag
}

}  // namespace xmllex
