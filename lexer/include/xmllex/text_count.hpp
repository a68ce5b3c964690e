// How the three numbers of a character advance through the text: the position counts every
// character, the line counts line feeds, and the column counts from 0 on the first line and
// from 1 after each line feed (so a line feed itself stands in the column after the last
// character of its line, and the character after it in column 1).
//
// A stretch of text is counted on its own, as if it began a document, and two adjacent
// counts join into the count of both: the numbers at any point are the join of the counts
// of the stretches before it, in order, whoever counted each of them.
//
//     TextNumbers a = countOf("<a>\n<b");      // {6, 1, 3}
//     TextNumbers b = countOf(">x");           // {2, 0, 2}
//     joined(a, b) == countOf("<a>\n<b>x");    // {8, 1, 5}
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xmllex {

// The numbers of a character: its index in the text, the line feeds before it, its column.
// As a count of a stretch: the numbers of the character after it, had it begun a document.
struct TextNumbers {
    std::int64_t position = 0;
    std::int64_t line = 0;
    std::int64_t column = 0;

    friend bool operator==(const TextNumbers&, const TextNumbers&) = default;
};

// The numbers `count` characters further on, along one line (no line feed among them).
constexpr TextNumbers along(TextNumbers at, std::int64_t count) {
    at.position += count;
    at.column += count;
    return at;
}

// The numbers of the character after a line feed that has the numbers `at`.
constexpr TextNumbers afterLineFeed(TextNumbers at) { return {at.position + 1, at.line + 1, 1}; }

// The numbers after the stretch counted by `next`, which follows the one that ends at `at`.
constexpr TextNumbers joined(TextNumbers at, TextNumbers next) {
    return {at.position + next.position, at.line + next.line,
            next.line == 0 ? at.column + next.column : next.column};
}

// The line feeds among the characters: counted in runs of at most 255 into a byte, which
// the compiler adds up a vector of bytes at a time.
template <typename Char>
std::int64_t lineFeedsIn(std::basic_string_view<Char> text) {
    constexpr std::size_t run = 255;
    std::int64_t lineFeeds = 0;
    for (std::size_t i = 0; i < text.size(); i += run) {
        const std::size_t end = std::min(text.size(), i + run);
        std::uint8_t inRun = 0;
        for (std::size_t k = i; k < end; ++k) {
            inRun = static_cast<std::uint8_t>(inRun + (text[k] == Char{'\n'}));
        }
        lineFeeds += inRun;
    }
    return lineFeeds;
}

// The count of a stretch of characters (bytes, or the page's 16-bit characters).
template <typename Char>
TextNumbers countOf(std::basic_string_view<Char> text) {
    const auto size = static_cast<std::int64_t>(text.size());
    const std::int64_t lineFeeds = lineFeedsIn(text);
    if (lineFeeds == 0) {
        return {size, 0, size};
    }
    const auto last = static_cast<std::int64_t>(text.rfind(Char{'\n'}));
    return {size, lineFeeds, size - last};
}

inline TextNumbers countOf(std::string_view text) { return countOf<char>(text); }

}  // namespace xmllex
