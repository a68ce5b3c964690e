// The classes of the characters: one table of bits for the codes 0-255, which every rule of
// the tokenizer and of the record writers reads. A class is a set of bits, tested with `is`;
// no rule of the library asks the locale.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace xmllex::chars {

// One bit a class; each comment lists its members.
enum Class : std::uint8_t {
    Name = 1 << 0,         // a-z A-Z 0-9 _ - . : and every code from 0x80 to 0xFF (any byte of
                           // UTF-8 or of an 8-bit code page); above 0xFF, Cyrillic letters
    Blank = 1 << 1,        // space, tab, line feed: what separates names inside a tag
    LineBlank = 1 << 2,    // space, tab: the blanks of a run that one step passes over (a line
                           // feed counts a line on its own)
    Quote = 1 << 3,        // " '
    TextEnd = 1 << 4,      // line feed < >: what ends a run of inner text or of a value (a value
                           // ends at its own quote as well)
    JsonEscaped = 1 << 5,  // 0x00-0x1F " \: what a JSON string escapes
    High = 1 << 6,         // 0x80-0xFF: no ASCII character, but a byte of a longer UTF-8
                           // sequence or of none
    TsvEscaped = 1 << 7,   // tab, line feed, carriage return, backslash: what a tab-separated
                           // field escapes
};

// The classes of a few characters, as comparisons with their members: the table is made of
// them, and the tokenizer's loops compare with them rather than load from the table, which
// costs them a fifth more time on short names.
template <typename Char>
constexpr bool isBlank(Char c) {
    return c == Char{' '} || c == Char{'\t'} || c == Char{'\n'};
}
template <typename Char>
constexpr bool isLineBlank(Char c) {
    return c == Char{' '} || c == Char{'\t'};
}
template <typename Char>
constexpr bool isQuote(Char c) {
    return c == Char{'"'} || c == Char{'\''};
}
template <typename Char>
constexpr bool isTextEnd(Char c) {
    return c == Char{'\n'} || c == Char{'<'} || c == Char{'>'};
}

namespace detail {

constexpr std::array<std::uint8_t, 256> classes = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        const auto bit = [](bool member, Class k) { return member ? unsigned{k} : 0U; };
        const auto is = [c](char member) { return c == static_cast<unsigned char>(member); };
        const unsigned bits =
            bit(letter || digit || is('_') || is('-') || is('.') || is(':') || c >= 0x80, Name) |
            bit(isBlank(c), Blank) | bit(isLineBlank(c), LineBlank) | bit(isQuote(c), Quote) |
            bit(isTextEnd(c), TextEnd) | bit(c < 0x20 || is('"') || is('\\'), JsonEscaped) |
            bit(c >= 0x80, High) | bit(is('\t') || is('\n') || is('\r') || is('\\'), TsvEscaped);
        table[c] = static_cast<std::uint8_t>(bits);
    }
    return table;
}();

// Cyrillic capital and small letters, and capital and small Io.
constexpr bool isCyrillicLetter(char16_t c) {
    return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451;
}

}  // namespace detail

// Whether c is in one of `classes`: a byte by its value 0-255, a 16-bit character by its
// code, which above 0xFF only a Cyrillic letter, a name symbol, has a class for.
template <typename Char>
constexpr bool is(Char c, unsigned classes) {
    const auto code = static_cast<std::make_unsigned_t<Char>>(c);
    if constexpr (sizeof(Char) > 1) {
        if (code > 0xFF) {
            return (classes & Name) != 0 && detail::isCyrillicLetter(static_cast<char16_t>(code));
        }
    }
    return (detail::classes[code] & classes) != 0;
}

}  // namespace xmllex::chars
