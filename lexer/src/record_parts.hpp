// The parts every record form shares: the kinds' labels, and the blocks of fixed size that
// hold the bytes a record of a kind starts with or has around its label.
#pragma once

#include "xmllex/lexer.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace xmllex::record_parts {

// By kind code; the last serves a code outside the six, which prints no label.
inline constexpr std::array<std::string_view, 7> labelNames = {
    "none", "open tag", "close tag", "attribute name", "attribute value", "inner text", "",
};

inline std::size_t labelIndex(LexemeType type) {
    const auto code = static_cast<std::uint32_t>(type);  // a negative code is out of range too
    return std::min<std::uint32_t>(code, labelNames.size() - 1);
}

// Bytes in a block of fixed size: copied whole with one fixed-size move, which costs less
// than a move of their own length; only `size` of them count.
template <std::size_t room>
struct Fixed {
    std::array<char, room> bytes{};
    std::size_t size = 0;
};

template <std::size_t room>
constexpr Fixed<room> fixedFrom(std::initializer_list<std::string_view> parts) {
    Fixed<room> fixed;
    for (const std::string_view part : parts) {
        for (const char c : part) {
            fixed.bytes[fixed.size++] = c;
        }
    }
    return fixed;
}

// Puts the whole block at p, where there must be room for all of it, and returns the end of
// the bytes that count.
template <std::size_t room>
char* putFixed(char* p, const Fixed<room>& fixed) {
    std::memcpy(p, fixed.bytes.data(), fixed.bytes.size());
    return p + fixed.size;
}

template <std::size_t room, std::size_t... k>
constexpr std::array<Fixed<room>, sizeof...(k)>
aroundEachLabel(std::string_view before, std::string_view after,
                std::index_sequence<k...> /*codes*/) {
    return {fixedFrom<room>({before, labelNames[k], after})...};
}

// For each kind code, `before`, the kind's label and `after` in a block of `room` bytes.
template <std::size_t room>
constexpr std::array<Fixed<room>, labelNames.size()> aroundEachLabel(std::string_view before,
                                                                     std::string_view after) {
    return aroundEachLabel<room>(before, after, std::make_index_sequence<labelNames.size()>());
}

// The block of the kind's code in `blocks`.
template <std::size_t room>
const Fixed<room>& ofKind(const std::array<Fixed<room>, labelNames.size()>& blocks,
                          LexemeType type) {
    return blocks[labelIndex(type)];
}

}  // namespace xmllex::record_parts
