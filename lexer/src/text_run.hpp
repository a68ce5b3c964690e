// Where a run of inner text or of a value ends, found sixteen characters at a time: the
// tokenizer's one fast scanner.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace xmllex::text_run {

// 1 when c ends a run of a value or inner text, else 0: a line feed, '<', '>', or `quote`,
// the quote that closes the value ('<' again for inner text, which quotes never end). A
// number of 0 or 1 from each comparison, so that a block of characters is tested side by
// side without branches.
constexpr std::uint16_t textEnd(char16_t c, char16_t quote) {
    return static_cast<std::uint16_t>((c == u'\n' ? 1 : 0) | (c == u'<' ? 1 : 0) |
                                      (c == u'>' ? 1 : 0) | (c == quote ? 1 : 0));
}

inline constexpr std::size_t block = 16;

// Which of the four 16-bit marks packed in a non-zero word is the first set, in the order
// of the characters they were copied from.
inline std::size_t firstMark(std::uint64_t word) {
    const int bits = std::endian::native == std::endian::little ? std::countr_zero(word)
                                                                : std::countl_zero(word);
    return static_cast<std::size_t>(bits) / 16;
}

// How many of the `block` characters from p on come before the first that ends the run:
// `block` when none does. The characters are tested by a plain loop without branches,
// which the compiler turns into a few vector steps; the first mark is then found in the
// results, four at a time.
inline std::size_t charactersBeforeEnd(const char16_t* p, char16_t quote) {
    std::array<std::uint16_t, block> ends{};
    for (std::size_t k = 0; k < block; ++k) {
        ends[k] = textEnd(p[k], quote);
    }
    std::array<std::uint64_t, block / 4> words{};
    std::memcpy(words.data(), ends.data(), sizeof ends);
    for (std::size_t w = 0; w < words.size(); ++w) {
        if (words[w] != 0) {
            return 4 * w + firstMark(words[w]);
        }
    }
    return block;
}

// The index of the first character from i on that ends the run, or the text's size.
inline std::size_t endOfText(const std::u16string& text, std::size_t i, char16_t quote) {
    const std::size_t size = text.size();
    while (i + block <= size) {
        const std::size_t count = charactersBeforeEnd(text.data() + i, quote);
        i += count;
        if (count < block) {
            return i;
        }
    }
    while (i < size && textEnd(text[i], quote) == 0) {
        ++i;
    }
    return i;
}

}  // namespace xmllex::text_run
