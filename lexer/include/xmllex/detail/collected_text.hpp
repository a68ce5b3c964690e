// Not the library's interface: the types of the tokenizer's own fields, which a struct
// member's type makes visible. Nothing outside the library names them.
#pragma once

#include "xmllex/lexer.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

namespace xmllex::detail {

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

// The lexeme under construction: its kind, which is the tokenizer's state, and its text.
template <typename Char>
struct Collecting {
    LexemeType type = LexemeType::None;
    CollectedText<Char> text;
};

// A decision that waits for the next significant character, which the piece fed last did
// not hold: whether '<' opens a closing tag ('</'), and whether '>' opens inner text (it
// does unless '<' comes next).
enum class Undecided : std::uint8_t { Nothing, TagKind, InnerText };

}  // namespace xmllex::detail
