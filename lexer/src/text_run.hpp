// Where a run of inner text or of a value ends, found a block of characters at a time: the
// tokenizer's one fast scanner.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace xmllex::text_run {

// 1 when c ends a run of a value or inner text, else 0: a line feed, '<', '>', or `quote`,
// the quote that closes the value ('<' again for inner text, which quotes never end). A
// number of 0 or 1 from each comparison, so that a block of characters is tested side by
// side without branches.
template <typename Char>
constexpr auto textEnd(Char c, Char quote) {
    using Mark = std::make_unsigned_t<Char>;
    return static_cast<Mark>((c == Char{'\n'} ? 1 : 0) | (c == Char{'<'} ? 1 : 0) |
                             (c == Char{'>'} ? 1 : 0) | (c == quote ? 1 : 0));
}

// Characters tested at once: 32 bytes of them, two vector registers of the plainest kind.
template <typename Char>
inline constexpr std::size_t block = 32 / sizeof(Char);

// Which of the marks packed in a non-zero word is the first set, in the order of the
// characters they were copied from.
template <typename Char>
std::size_t firstMark(std::uint64_t word) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(word)
                                                                : std::countl_zero(word);
    return static_cast<std::size_t>(bits) / (8 * sizeof(Char));
}

// How many of the `block` characters from p on come before the first that ends the run:
// `block` when none does. The characters are tested by a plain loop without branches,
// which the compiler turns into a few vector steps; the first mark is then found in the
// results, a word at a time.
template <typename Char>
std::size_t charactersBeforeEnd(const Char* p, Char quote) {
    constexpr std::size_t count = block<Char>;
    constexpr std::size_t perWord = sizeof(std::uint64_t) / sizeof(Char);
    std::array<std::make_unsigned_t<Char>, count> ends{};
    for (std::size_t k = 0; k < count; ++k) {
        ends[k] = textEnd(p[k], quote);
    }
    std::array<std::uint64_t, count / perWord> words{};
    std::memcpy(words.data(), ends.data(), sizeof ends);
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (words[w] != 0) {
            return perWord * w + firstMark<Char>(words[w]);
        }
    }
    return count;
}

// The index of the first character from i on, before `size`, that ends the run; `size`
// when none does.
template <typename Char>
std::size_t endOfText(const Char* text, std::size_t size, std::size_t i, Char quote) {
    while (i + block<Char> <= size) {
        const std::size_t count = charactersBeforeEnd(text + i, quote);
        i += count;
        if (count < block<Char>) {
            return i;
        }
    }
    while (i < size && textEnd(text[i], quote) == 0) {
        ++i;
    }
    return i;
}

}  // namespace xmllex::text_run
