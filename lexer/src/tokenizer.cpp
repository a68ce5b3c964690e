// The tokenizer: one pass over the document text, fed in pieces, driven by the current
// character and the kind of lexeme under construction, `lex.type`: the state.
//
//   state           entered by                   collects              completed by
//   None            every completed lexeme       name symbols          as a tag name
//   OpenTag         '<'                          name symbols          a name symbol after a
//                                                                      blank, '=' after a
//                                                                      name symbol, or '>'
//   CloseTag        '<' before '/'               name symbols          as an open tag
//   AttributeName   a name symbol after a blank  name symbols          as an open tag
//                   inside a tag (not '< a')
//   AttributeValue  a quote after '='            all but line feeds,   the same quote, or
//                                                '<' and '>'           '>' after no quote
//   InnerText       '>' that no '<' follows      all but line feeds,   '<' or '>'
//                                                '<' and '>'
//
// '<' starts a tag from any state, dropping what a value or a name had collected, and a
// lexeme still open at the end of the text is dropped too. Characters that the state does
// not collect are passed over: blanks and '/' ('<a/b>' lists 'ab'), and a line feed, which
// counts a line. Two rules look ahead to the next significant character; when blanks end a
// piece, the decision waits for the next piece (`undecided`).
#include "xmllex/tokenizer.hpp"
#include "char_table.hpp"
#include "text_run.hpp"
#include "xmllex/characters.hpp"
#include "xmllex/lexeme_list.hpp"
#include "xmllex/lexer.hpp"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace xmllex {

using detail::Undecided;

namespace {

// Starts the next lexeme in `lex`, the tokenizer's or the list's record: of `type`, its
// text empty.
template <typename Lex>
void startLexeme(Lex& lex, LexemeType type) {
    lex.text.clear();
    lex.type = type;
}

template <typename Char>
bool isName(Char c) {
    return chars::is(c, chars::Name);
}

// Values and inner text collect every character; the other kinds collect name symbols only.
bool collectsEverything(LexemeType type) {
    return type == LexemeType::AttributeValue || type == LexemeType::InnerText;
}

// One piece being fed: the tokenizer, the piece's characters and where the lexemes go.
//
// A lexeme's text is most often one unbroken stretch of the piece, and it is then handed
// to the sink as that stretch of the piece, never copied; it goes into lex.text only when a
// character it passes over breaks it ('<a/b>', a value over a line feed) or the piece ends
// before the lexeme does. The text collected so far is lex.text, or else the stretch.
template <typename Char>
struct Feed {
    BasicTokenizer<Char>& tokenizer;
    const Char* text;
    std::size_t size;
    std::int64_t first;  // the document index of the piece's first character
    LexemeSink<Char> sink;
    std::size_t inPieceBegin = 0;  // the stretch [inPieceBegin, inPieceEnd) of the piece
    std::size_t inPieceEnd = 0;
    text_run::EndOfText endOfText = nullptr;  // the scan chosen for bytes
};

template <typename Char>
bool hasStretch(const Feed<Char>& f) {
    return f.inPieceEnd != f.inPieceBegin;
}

// The stretch of the piece collected so far.
template <typename Char>
std::basic_string_view<Char> stretch(const Feed<Char>& f) {
    return {f.text + f.inPieceBegin, f.inPieceEnd - f.inPieceBegin};
}

// Moves the stretch into lex.text.
template <typename Char>
void keepStretch(Feed<Char>& f) {
    const std::basic_string_view<Char> kept = stretch(f);
    f.tokenizer.lex.text.append(kept.data(), kept.size());
    f.inPieceBegin = f.inPieceEnd;
}

template <typename Char>
void startLexeme(Feed<Char>& f, LexemeType type) {
    startLexeme(f.tokenizer.lex, type);
    f.inPieceBegin = f.inPieceEnd;
}

// Hands the lexeme under construction to the sink and leaves the state None. The line and
// column counters keep their values. Kept inline in each case that completes a lexeme: a
// call of its own costs every record more than the few instructions it has.
template <typename Char>
[[gnu::always_inline]] inline void emit(Feed<Char>& f) {
    auto& lex = f.tokenizer.lex;
    const TextNumbers& at = f.tokenizer.next;  // the character that completes it
    const std::basic_string_view<Char> text =
        hasStretch(f) ? stretch(f) : std::basic_string_view<Char>(lex.text);
    const std::int64_t start = text.empty() ? at.position : f.tokenizer.start;
    f.sink.take(f.sink.context,
                LexemeView<Char>{lex.type, text, at.position, at.line, at.column, start});
    startLexeme(f, LexemeType::None);
}

// Collects the characters from i to `end` of the piece.
template <typename Char>
[[gnu::always_inline]] inline std::size_t collectUpTo(Feed<Char>& f, std::size_t i,
                                                      std::size_t end) {
    auto& lex = f.tokenizer.lex;
    if (hasStretch(f)) {
        if (i == f.inPieceEnd) {
            f.inPieceEnd = end;
            return end;
        }
        keepStretch(f);  // '<a/b>': the '/' breaks the stretch
    } else if (lex.text.empty()) {
        f.tokenizer.start = f.first + static_cast<std::int64_t>(i);
        f.inPieceBegin = i;
        f.inPieceEnd = end;
        return end;
    }
    lex.text.append(f.text + i, end - i);
    return end;
}

// Where the run of characters from index i on ends that the state collects one by one
// with no other effect: in a value or inner text, every character up to one that ends the
// text; in the other states, name symbols (only the first of a run can start an attribute
// name, since the rest follow a name symbol and not a blank).
template <typename Char>
[[gnu::always_inline]] inline std::size_t endOfRun(const Feed<Char>& f, std::size_t i) {
    const LexemeType type = f.tokenizer.lex.type;
    if (collectsEverything(type)) {
        const Char quote =
            type == LexemeType::AttributeValue ? f.tokenizer.openingQuote : Char{'<'};
        if constexpr (std::is_same_v<Char, char>) {
            return f.endOfText(f.text, f.size, i, quote);
        } else {
            return text_run::endOfText(f.text, f.size, i, quote);
        }
    }
    return text_run::endOfName(f.text, f.size, i);
}

// Collects the character at i and the run the state collects after it; returns the run's
// end. It and endOfRun are kept inline in each of the cases that collect: called, they cost
// the loop instructions on every run it collects.
template <typename Char>
[[gnu::always_inline]] inline std::size_t collect(Feed<Char>& f, std::size_t i) {
    return collectUpTo(f, i, endOfRun(f, i + 1));
}

// A name symbol right after a blank, inside a tag: '<a x' or '<a x="1" y'. Not the first
// name after '<' ('< a'), and not the first or second character of the text.
template <typename Char>
bool startsAttributeName(const BasicTokenizer<Char>& t, std::int64_t at) {
    return !collectsEverything(t.lex.type) && at >= 2 && t.afterBlank &&
           t.previousSignificant != Char{'<'};
}

// The next significant character has come: '</' opens a closing tag, and '<' after '>'
// means that '>' opened no inner text ('<a> <b>': the blanks are no text).
template <typename Char>
void decide(BasicTokenizer<Char>& t, Char ch) {
    if (t.undecided == Undecided::TagKind) {
        if (ch == Char{'/'}) {
            t.lex.type = LexemeType::CloseTag;
        }
    } else if (ch == Char{'<'}) {
        t.lex.type = LexemeType::None;
    }
    t.undecided = Undecided::Nothing;
}

// Remembers what the rules need of the characters from i to `end`, which one step took:
// the last of them that is not a blank, and whether the very last is one.
template <typename Char>
void noteTaken(BasicTokenizer<Char>& t, const Char* text, std::size_t i, std::size_t end) {
    if (!chars::isBlank(text[end - 1])) {  // a name, a text or one character that ends so
        t.previousSignificant = text[end - 1];
        t.afterBlank = false;
        return;
    }
    // 'a b  <': a text that ends in blanks
    std::size_t k = end - 1;
    while (k > i && chars::isBlank(text[k - 1])) {
        --k;
    }
    if (k > i) {
        t.previousSignificant = text[k - 1];
    }
    t.afterBlank = true;
}

}  // namespace

bool isNameSymbol(char16_t c) { return chars::is(c, chars::Name); }

bool isSpaceSymbol(char16_t c) { return chars::is(c, chars::Blank); }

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
    startLexeme(lex, LexemeType::None);
    lex.position = 0;
}

template <typename Char>
void feed(BasicTokenizer<Char>& t, std::type_identity_t<std::basic_string_view<Char>> piece,
          LexemeSink<Char> sink) {
    Feed<Char> f{t, piece.data(), piece.size(), t.next.position, sink};
    if constexpr (std::is_same_v<Char, char>) {
        f.endOfText = text_run::chosenEndOfText();
    }
    auto& lex = t.lex;
    std::size_t i = 0;
    while (i < f.size) {
        const Char ch = f.text[i];
        const std::int64_t at = f.first + static_cast<std::int64_t>(i);
        if (t.undecided != Undecided::Nothing && !chars::isBlank(ch)) {
            decide(t, ch);
        }
        std::size_t end = i + 1;  // past the characters this step takes
        bool blanksOnly = false;  // whether they are all blanks, which the rules look past
        switch (ch) {
            case Char{'\n'}: { /* counts a line; never collected */
                t.next = afterLineFeed(t.next);
                t.afterBlank = true;
                ++i;
                continue;
            }
            case Char{'<'}: { /* opens a tag or, before '/', a closing tag; completes inner text */
                if (lex.type == LexemeType::InnerText) {
                    emit(f);
                }
                startLexeme(f, LexemeType::OpenTag);
                t.undecided = Undecided::TagKind;
                break;
            }
            case Char{'"'}:
            case Char{'\''}: { /* closes a value, opens one after '=', or is text */
                if (lex.type == LexemeType::AttributeValue && ch == t.openingQuote) {
                    emit(f);
                } else if (collectsEverything(lex.type)) {
                    // "it's": the other quote belongs to the value
                    end = collect(f, i);
                } else if (t.previousSignificant == Char{'='}) {
                    startLexeme(f, LexemeType::AttributeValue);
                    t.openingQuote = ch;
                }
                break;
            }
            case Char{'>'}: { /* completes a lexeme; opens inner text unless '<' comes next */
                // '<a x="1">' has completed its value at the quote already; inner text always
                // ends here, even 'say "hi">'
                if (lex.type == LexemeType::InnerText || !chars::isQuote(t.previousSignificant)) {
                    emit(f);
                }
                startLexeme(f, LexemeType::InnerText);
                t.undecided = Undecided::InnerText;
                break;
            }
            case Char{'='}: { /* completes an attribute name, or is text */
                if (collectsEverything(lex.type)) {
                    end = collect(f, i);
                } else if (isName(t.previousSignificant)) {
                    emit(f);
                }
                break;
            }
            case Char{' '}:
            case Char{'\t'}: { /* is text, or separates names */
                blanksOnly = true;
                if (!collectsEverything(lex.type)) {
                    // nothing collects a blank here
                    end = text_run::endOfBlanks(f.text, f.size, i + 1);
                } else if (t.undecided == Undecided::Nothing) {
                    end = collect(f, i);
                    blanksOnly = false;
                } else {
                    // '>  ': text only if no '<' follows the blanks, which the next step sees
                    end = collectUpTo(f, i, text_run::endOfBlanks(f.text, f.size, i + 1));
                }
                break;
            }
            default: { /* a name symbol, which may start an attribute name, or another one */
                const bool isNameCharacter = isName(ch);
                if (isNameCharacter && startsAttributeName(t, at)) {
                    emit(f);
                    lex.type = LexemeType::AttributeName;
                }
                if (isNameCharacter || collectsEverything(lex.type)) {
                    end = collect(f, i);
                }
                break;
            }
        }
        if (blanksOnly) {
            t.afterBlank = true;
        } else {
            noteTaken(t, f.text, i, end);
        }
        t.next = along(t.next, static_cast<std::int64_t>(end - i));
        i = end;
    }
    if (hasStretch(f)) {
        keepStretch(f);  // the lexeme goes on in the next piece
    }
}

template <typename Char>
void finish(BasicTokenizer<Char>& tokenizer) {
    startLexeme(tokenizer.lex, LexemeType::None);
    tokenizer.undecided = Undecided::Nothing;
}

template void feed(BasicTokenizer<char>&, std::string_view, LexemeSink<char>);
template void feed(BasicTokenizer<char16_t>&, std::u16string_view, LexemeSink<char16_t>);
template void finish(BasicTokenizer<char>&);
template void finish(BasicTokenizer<char16_t>&);

// NOLINTNEXTLINE(performance-unnecessary-value-param): the record interface takes its own copy
void splitIntoLexemes(std::vector<Lexeme*>& pLexemes, std::u16string xml) {
    if (xml.size() > maxTextLength) {
        throw std::length_error("document text too long for 32-bit positions");
    }
    // room for a lexeme every four characters, as many as back-to-back empty tags make: the
    // list then seldom grows, and the room it does not use is never touched
    pLexemes.reserve(pLexemes.size() + xml.size() / 4);
    Lexeme lex;  // each completed lexeme passes through it into the list
    auto add = [&](const LexemeView<char16_t>& lexeme) {
        lex.type = lexeme.type;
        lex.text.assign(lexeme.text);
        // the text's length is checked above: its numbers fit the record's
        lex.position = static_cast<std::int32_t>(lexeme.position);
        lex.lineNumber = static_cast<std::int32_t>(lexeme.lineNumber);
        lex.symbolNumber = static_cast<std::int32_t>(lexeme.symbolNumber);
        addLexeme(pLexemes, lex);
    };
    BasicTokenizer<char16_t> tokenizer;
    feed(tokenizer, xml, sinkTo<char16_t>(add));
    finish(tokenizer);
}

void deleteLexemes(std::vector<Lexeme*>& pLexemes) {
    for (Lexeme* pLexeme : pLexemes) {
        delete pLexeme;
    }
    pLexemes.clear();
}

}  // namespace xmllex
