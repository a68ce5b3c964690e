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

#include "xmllex/lexer.hpp"
#include "xmllex/text_count.hpp"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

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

// The text of the lexeme under construction: characters appended at its end, and all of
// them cleared at once. It grows by realloc, which moves a large block by remapping its
// pages rather than copying them: a text of a gigabyte costs a gigabyte of memory, not the
// two that a copy into a larger string touches.
template <typename Char>
class CollectedText {
public:
    CollectedText() = default;
    CollectedText(const CollectedText& other) { append(other.data_, other.size_); }
    CollectedText(CollectedText&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    CollectedText& operator=(CollectedText other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
        return *this;
    }
    ~CollectedText() { std::free(data_); }

    void append(const Char* characters, std::size_t count) {
        if (count > capacity_ - size_) {
            grow(size_ + count);
        }
        std::memcpy(data_ + size_, characters, count * sizeof(Char));
        size_ += count;
    }
    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const Char* data() const { return data_; }
    operator std::basic_string_view<Char>() const { return {data_, size_}; }

private:
    void grow(std::size_t needed) {
        std::size_t capacity = capacity_ < 32 ? 32 : capacity_ * 2;
        capacity = capacity < needed ? needed : capacity;
        void* const pGrown = std::realloc(data_, capacity * sizeof(Char));
        if (pGrown == nullptr) {
            throw std::bad_alloc();
        }
        data_ = static_cast<Char*>(pGrown);
        capacity_ = capacity;
    }

    Char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// A decision that waits for the next significant character, which the piece fed last did
// not hold: whether '<' opens a closing tag ('</'), and whether '>' opens inner text (it
// does unless '<' comes next).
enum class Undecided : std::uint8_t { Nothing, TagKind, InnerText };

// The lexeme under construction: its kind, which is the tokenizer's state, and its text.
template <typename Char>
struct Collecting {
    LexemeType type = LexemeType::None;
    CollectedText<Char> text;
};

// What one run keeps between characters. A default-made tokenizer starts at the beginning
// of a document; `tokenizerAt` makes one that starts further on, at a '<'.
template <typename Char>
struct BasicTokenizer {
    Collecting<Char> lex;          // lex.type is the state
    Char openingQuote = 0;         // the quote that opened the value being collected
    Char previousSignificant = 0;  // the last non-blank character so far, NUL before any
    bool afterBlank = false;       // whether the last character was a blank
    Undecided undecided = Undecided::Nothing;
    TextNumbers next;        // the numbers of the next character to come
    std::int64_t start = 0;  // index of the first character of lex.text
};

// A tokenizer that starts at a '<' further on in a document, whose numbers are `at`: it
// lists the rest of the text as one run over all of it would, since '<' leaves nothing of
// what came before in the state.
template <typename Char>
BasicTokenizer<Char> tokenizerAt(TextNumbers at) {
    BasicTokenizer<Char> tokenizer;
    tokenizer.next = at;
    return tokenizer;
}

// The program's tokenizer: one byte a character.
using Tokenizer = BasicTokenizer<char>;

// Takes the next piece of the document text: every lexeme the piece completes goes to the
// sink.
void feed(BasicTokenizer<char>& tokenizer, std::string_view piece, LexemeSink<char> sink);
void feed(BasicTokenizer<char16_t>& tokenizer, std::u16string_view piece,
          LexemeSink<char16_t> sink);

// Ends the run after its last piece: a lexeme still under construction is dropped, as
// '<a>text' lists only the tag.
template <typename Char>
void finish(BasicTokenizer<Char>& tokenizer) {
    tokenizer.lex.text.clear();
    tokenizer.lex.type = LexemeType::None;
    tokenizer.undecided = Undecided::Nothing;
}

}  // namespace xmllex
