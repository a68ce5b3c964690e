// The tokenizer: one pass over the document text, driven by the current character and the
// kind of lexeme under construction (`lex.type`).
#include "xmllex/lexer.hpp"
#include "xmllex/symbols.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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

// Whether c ends a run of a value or inner text: a line feed, '<', '>', or `quote`, the
// quote that closes the value ('<' again for inner text, which quotes never end).
bool endsText(char16_t c, char16_t quote) {
    return c == u'\n' || c == u'<' || c == u'>' || c == quote;
}

constexpr std::size_t textBlock = 16;

// Which of the four 16-bit marks packed in a non-zero word is the first set, in the order
// of the characters they were copied from.
std::size_t firstMark(std::uint64_t word) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(word)
                                                                : std::countl_zero(word);
    return static_cast<std::size_t>(bits) / 16;
}

// How many of the `textBlock` characters from p on come before the first that ends a text
// run: `textBlock` when none does. The characters are tested side by side by a plain loop
// without branches; the first mark is then found in the results, four at a time.
std::size_t charactersBeforeTextEnd(const char16_t* p, char16_t quote) {
    std::array<std::uint16_t, textBlock> ends{};
    for (std::size_t k = 0; k < textBlock; ++k) {
        const char16_t c = p[k];
        ends[k] = static_cast<std::uint16_t>((c == u'\n' ? 1 : 0) | (c == u'<' ? 1 : 0) |
                                             (c == u'>' ? 1 : 0) | (c == quote ? 1 : 0));
    }
    std::array<std::uint64_t, textBlock / 4> words{};
    std::memcpy(words.data(), ends.data(), sizeof ends);
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (words[w] != 0) {
            return 4 * w + firstMark(words[w]);
        }
    }
    return textBlock;
}

// Where the run of characters from index i on ends that the state collects one by one
// with no other effect. In a value or inner text that is every character but a line feed,
// '<', '>' and the quote that closes the value (the other quote, and any quote in inner
// text, is collected like a letter). In the other states it is name symbols (only the
// first of a run can start an attribute name, since the rest follow a name symbol and not
// a blank).
std::size_t endOfRun(const std::u16string& text, std::size_t i, LexemeType type,
                     char16_t openingQuote) {
    const std::size_t size = text.size();
    if (collectsEverything(type)) {
        const char16_t quote = type == LexemeType::AttributeValue ? openingQuote : u'<';
        // blocks of sixteen characters, up to the one that ends the run
        while (i + textBlock <= size) {
            const std::size_t count = charactersBeforeTextEnd(text.data() + i, quote);
            i += count;
            if (count < textBlock) {
                return i;
            }
        }
        while (i < size && !endsText(text[i], quote)) {
            ++i;
        }
    } else {
        while (i < size && isNameSymbol(text[i])) {
            ++i;
        }
    }
    return i;
}

// Where the run of spaces and tabs from index i on ends (a line feed is not in it: it
// counts a line).
std::size_t endOfBlanks(const std::u16string& text, std::size_t i) {
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    return i;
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
            default: { /* a name symbol, '=', a blank or another character: may start a name */
                const bool isName = isNameSymbol(ch);
                if (isName && startsAttributeName(xml, i, lex.type)) {
                    addLexeme(pLexemes, lex);
                    lex.type = LexemeType::AttributeName;
                }
                std::size_t end = i + 1;  // where the characters this step takes end
                if (isName || collectsEverything(lex.type)) {
                    // the characters after it that this state collects alike go in one step
                    end = endOfRun(xml, i + 1, lex.type, openingQuote);
                    lex.text.append(xml, i, end - i);
                } else if (ch == u'=' && isNameSymbol(previousSignificant(xml, i))) {
                    addLexeme(pLexemes, lex);
                } else if (isSpaceSymbol(ch)) {
                    // a blank that nothing collects does nothing, nor do the ones after it
                    end = endOfBlanks(xml, i + 1);
                }
                lex.symbolNumber += static_cast<std::int32_t>(end - i - 1);
                i = end - 1;
                break;
            }
        }
        ++lex.symbolNumber;
    }
    // a lexeme still under construction here is dropped: '<a>text' lists only the tag
}

}  // namespace xmllex
