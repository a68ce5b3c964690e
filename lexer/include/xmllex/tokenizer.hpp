// The tokenizer fed piece by piece: the document text arrives in pieces of any size, in
// order, and every lexeme it completes goes to a sink as it is completed. The records are
// the same wherever the pieces are cut, and a run holds no more than the text of the lexeme
// under construction.
//
//     int records = 0;
//     auto count = [&](const xmllex::LexemeView<char>&) { ++records; };
//     xmllex::Tokenizer tokenizer;
//     xmllex::feed(tokenizer, "<a x='1'>hi<", xmllex::sinkTo<char>(count));
//     xmllex::feed(tokenizer, "/a>\n", xmllex::sinkTo<char>(count));
//     xmllex::finish(tokenizer);  // records == 5
#pragma once

#include "xmllex/detail/collected_text.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/text_count.hpp"

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace xmllex {

// Where a completed lexeme goes: `take` is called with `context` and the lexeme.
template <typename Char>
struct LexemeSink {
    void* context = nullptr;
    void (*take)(void* context, const LexemeView<Char>& lexeme) = nullptr;
};

// A sink that calls `take(lexeme)`; `take` must outlive the sink.
template <typename Char, typename Take>
LexemeSink<Char> sinkTo(Take& take) {
    return {&take, [](void* context, const LexemeView<Char>& lexeme) {
                (*static_cast<Take*>(context))(lexeme);
            }};
}

// What one run keeps between characters: a plain struct that may be copied or moved to go
// on with the run elsewhere. Its fields are the library's own, set by `feed` and `finish`
// alone; a default-made tokenizer starts at the beginning of a document, and `tokenizerAt`
// makes one that starts further on. `Char` is char (the program's bytes) or char16_t.
template <typename Char>
struct BasicTokenizer {
    detail::Collecting<Char> lex;  // lex.type is the state
    Char openingQuote = 0;         // the quote that opened the value being collected
    Char previousSignificant = 0;  // the last non-blank character so far, NUL before any
    bool afterBlank = false;       // whether the last character was a blank
    detail::Undecided undecided = detail::Undecided::Nothing;
    TextNumbers next;        // the numbers of the next character to come
    std::int64_t start = 0;  // index of the first character of lex.text
};

// The program's tokenizer: one byte a character.
using Tokenizer = BasicTokenizer<char>;

// A tokenizer that starts at a '<' further on in a document, whose numbers are `at`: it
// lists the rest of the text as one run over all of it would, since '<' leaves nothing of
// what came before in the state.
template <typename Char>
BasicTokenizer<Char> tokenizerAt(TextNumbers at) {
    BasicTokenizer<Char> tokenizer;
    tokenizer.next = at;
    return tokenizer;
}

// Takes the next piece of the document text: every lexeme the piece completes goes to the
// sink.
template <typename Char>
void feed(BasicTokenizer<Char>& tokenizer, std::type_identity_t<std::basic_string_view<Char>> piece,
          LexemeSink<Char> sink);

// Ends the run after its last piece: a lexeme still under construction is dropped, as
// '<a>text' lists only the tag.
template <typename Char>
void finish(BasicTokenizer<Char>& tokenizer);

extern template void feed(BasicTokenizer<char>&, std::string_view, LexemeSink<char>);
extern template void feed(BasicTokenizer<char16_t>&, std::u16string_view, LexemeSink<char16_t>);
extern template void finish(BasicTokenizer<char>&);
extern template void finish(BasicTokenizer<char16_t>&);

}  // namespace xmllex
