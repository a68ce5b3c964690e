// The tokenizer: one pass over the document text, driven by the current character and the
// kind of lexeme under construction, `lex.type`: the state.
//
//   state           collects                           completed by
//   None            name symbols                       a name that starts an attribute
//   OpenTag         name symbols, from '<' on           name, '=' after a name symbol, or
//   CloseTag        name symbols, from '<' and '/' on   '>' (not after the quote that
//   AttributeName   name symbols, from a name after a   closed a value)
//                   blank inside a tag
//   AttributeValue  every character but a line feed,   the quote that opened it, or '>'
//                   from a quote after '='
//   InnerText       every character but a line feed,   '<' or '>'
//                   from a '>' that no '<' follows
//
// A completed lexeme becomes a record and leaves the state None. '<' starts a tag from any
// state, dropping what a value or a name had collected, and a lexeme still open at the end
// of the text is dropped too. Characters that the state does not collect are passed over:
// blanks and '/' ('<a/b>' lists 'ab'), and a line feed, which counts a line.
#include "text_run.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/tokenizer_parts.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

namespace xmllex {

namespace {

// Which of the codes 0-255 are name symbols: ASCII letters and digits, '_', '-', '.', ':'
// and every code from 128 on (any byte of UTF-8 or an 8-bit code page).
constexpr std::array<bool, 256> byteNameSymbols = [] {
    std::array<bool, 256> names{};
    for (std::size_t c = 0; c < names.size(); ++c) {
        names[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                   c == '_' || c == '-' || c == '.' || c == ':' || c >= 0x80;
    }
    return names;
}();

}  // namespace

bool isNameSymbol(char16_t c) {
    if (c <= 0xFF) {
        return byteNameSymbols[c];
    }
    return (c >= 0x0410 && c <= 0x044F) ||  // Cyrillic capital and small letters
           c == 0x0401 || c == 0x0451;      // Cyrillic capital and small Io
}

bool isSpaceSymbol(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n'; }

void addLexeme(std::vector<Lexeme*>& pLexemes, Lexeme& lex) {
    // A usual text is copied at its exact length, and `lex` keeps its buffer for the next
    // lexeme. A long one is moved, rather than copied, into the record.
    constexpr std::size_t longText = 4096;
    auto pCopy = lex.text.size() < longText
                     ? std::make_unique<Lexeme>(lex)
                     : std::make_unique<Lexeme>(Lexeme{lex.type, std::move(lex.text), lex.position,
                                                       lex.lineNumber, lex.symbolNumber});
    pLexemes.push_back(pCopy.get());
    static_cast<void>(pCopy.release());  // the list owns the record now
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

// Where the run of characters from index i on ends that the state collects one by one
// with no other effect: in a value or inner text, every character up to one that ends the
// text; in the other states, name symbols (only the first of a run can start an attribute
// name, since the rest follow a name symbol and not a blank).
[[gnu::always_inline]] inline std::size_t endOfRun(const std::u16string& text, std::size_t i,
                                                   LexemeType type, char16_t openingQuote) {
    if (collectsEverything(type)) {
        return text_run::endOfText(text, i,
                                   type == LexemeType::AttributeValue ? openingQuote : u'<');
    }
    while (i < text.size() && isNameSymbol(text[i])) {
        ++i;
    }
    return i;
}

// Collects the character at i and the run the state collects after it; returns the run's end.
// It and endOfRun are kept inline in each of the four cases that collect: called, they cost
// the loop 5 to 10 % more instructions.
[[gnu::always_inline]] inline std::size_t collect(Lexeme& lex, const std::u16string& text,
                                                  std::size_t i, char16_t openingQuote) {
    const std::size_t end = endOfRun(text, i + 1, lex.type, openingQuote);
    lex.text.append(text, i, end - i);
    return end;
}

// Where the run of spaces and tabs from index i on ends (a line feed is not in it: it
// counts a line).
std::size_t endOfBlanks(const std::u16string& text, std::size_t i) {
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    return i;
}

// Moves past the characters from i to `end` that one step took: the column advances by
// their count. (A line feed has set it to 0, so a later line's first column is 1.)
std::size_t passOver(Lexeme& lex, std::size_t i, std::size_t end) {
    lex.symbolNumber += static_cast<std::int32_t>(end - i);
    return end;
}

}  // namespace

void splitIntoLexemes(std::vector<Lexeme*>& pLexemes, std::u16string xml) {
    if (xml.size() > maxTextLength) {
        throw std::length_error("document text too long for 32-bit positions");
    }
    // room for a lexeme every four characters, as many as back-to-back empty tags make: the
    // list then seldom grows, and the room it does not use is never touched
    pLexemes.reserve(pLexemes.size() + xml.size() / 4);
    Lexeme lex;
    char16_t openingQuote = noCharacter;  // the quote that opened the value being collected
    std::size_t i = 0;
    while (i < xml.size()) {
        const char16_t ch = xml[i];
        lex.position = static_cast<std::int32_t>(i);
        std::size_t end = i + 1;  // past the characters this step takes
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
                    end = collect(lex, xml, i, openingQuote);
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
            case u'=': { /* completes an attribute name, or is text */
                if (collectsEverything(lex.type)) {
                    end = collect(lex, xml, i, openingQuote);
                } else if (isNameSymbol(previousSignificant(xml, i))) {
                    addLexeme(pLexemes, lex);
                }
                break;
            }
            case u' ':
            case u'\t': { /* is text, or separates names */
                if (collectsEverything(lex.type)) {
                    end = collect(lex, xml, i, openingQuote);
                } else {
                    // nothing collects a blank here, nor the ones after it
                    end = endOfBlanks(xml, i + 1);
                }
                break;
            }
            default: { /* a name symbol, which may start an attribute name, or another one */
                const bool isName = isNameSymbol(ch);
                if (isName && startsAttributeName(xml, i, lex.type)) {
                    addLexeme(pLexemes, lex);
                    lex.type = LexemeType::AttributeName;
                }
                if (isName || collectsEverything(lex.type)) {
                    end = collect(lex, xml, i, openingQuote);
                }
                break;
            }
        }
        i = passOver(lex, i, end);
    }
    // a lexeme still under construction here is dropped: '<a>text' lists only the tag
}

void deleteLexemes(std::vector<Lexeme*>& pLexemes) {
    for (Lexeme* pLexeme : pLexemes) {
        delete pLexeme;
    }
    pLexemes.clear();
}

}  // namespace xmllex
