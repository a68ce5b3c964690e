// A record's numbers in decimal, as the record writers print them: eight digits at a time
// worked out side by side in one 64-bit word, with no division and no loop over digits.
#pragma once

#include "xmllex/kept_numbers.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace xmllex::decimal {

// The most bytes a number takes: "-9223372036854775808".
inline constexpr std::size_t numberLength = 20;

// The bytes that putNumber may write past the number's end, which whatever is put after
// it overwrites: its digits go out eight at a time.
inline constexpr std::size_t slack = 8;

// The eight decimal digits of v < 100 000 000, leading zeros and all, as the values 0-9
// of the bytes of a word, the first digit in the lowest byte. v is split into halves of
// four digits, each half into two of two digits, and each of those into two digits, every
// split done in all lanes of the word at once: a division by 100 or 10 of a lane is a
// multiplication by a rounded-up reciprocal and a shift, exact for the lanes' ranges.
constexpr std::uint64_t eightDigits(std::uint64_t v) {
    const std::uint64_t halves = v / 10000 | (v % 10000) << 32;  // 0-9999 in 32-bit lanes
    const std::uint64_t hundreds = (halves * 10486 >> 20) & 0x0000007F'0000007F;
    const std::uint64_t pairs = (halves - 100 * hundreds) << 16 | hundreds;  // 0-99, 16 bits
    const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F'000F000F;
    return (pairs - 10 * tens) << 8 | tens;
}

// The four decimal digits of v < 10 000 as the values 0-9 of the low bytes of a word, the
// first digit in the lowest byte: the lower half of eightDigits, for the short numbers that
// most columns are.
constexpr std::uint64_t fourDigits(std::uint64_t v) {
    const std::uint64_t pairs = (v - 100 * (v * 10486 >> 20)) << 16 | v * 10486 >> 20;
    const std::uint64_t tens = (pairs * 103 >> 10) & 0x000F000F;
    return (pairs - 10 * tens) << 8 | tens;
}

// Stores the eight bytes of `word` at p, the lowest first, whatever the machine's order:
// one store.
inline void putWord(char* p, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    std::memcpy(p, &word, sizeof word);
}

constexpr std::uint64_t zeroDigits = 0x30303030'30303030;  // '0' in every byte

// The `width` digits of `digits` (as fourDigits or eightDigits give them) without leading
// zeros, at least one digit.
inline char* putWithoutZeros(char* p, std::uint64_t digits, int width) {
    // the leading zeros are the low zero bytes; 0 keeps its last digit
    const int zeros = std::countr_zero(digits | std::uint64_t{1} << (8 * (width - 1))) / 8;
    putWord(p, digits >> (8 * zeros) | zeroDigits);
    return p + width - zeros;
}

// "00" to "99".
inline constexpr char digitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546"
    "4748495051525354555657585960616263646566676869707172737475767778798081828384858687888990919293"
    "949596979899";

// v < 100 000 000 without leading zeros.
inline char* putUpToEight(char* p, std::uint64_t v) {
    if (v < 100) {
        const bool one = v < 10;
        p[0] = digitPairs[2 * v + one];
        p[1] = digitPairs[2 * v + 1];
        return p + 2 - one;
    }
    return v < 10000 ? putWithoutZeros(p, fourDigits(v), 4) : putWithoutZeros(p, eightDigits(v), 8);
}

// v < 100 000 000 as exactly eight digits.
inline char* putEight(char* p, std::uint64_t v) {
    putWord(p, eightDigits(v) | zeroDigits);
    return p + 8;
}

// Writes v in decimal at p, with '-' before a negative one, and returns the end of it. There
// must be room for numberLength + slack bytes.
[[gnu::always_inline]] inline char* putNumber(char* p, std::int64_t value) {
    // the magnitude of the most negative value too, which has no positive counterpart
    auto v = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *p++ = '-';
        v = 0 - v;
    }
    constexpr std::uint64_t e8 = 100000000;
    if (v < e8) {
        return putUpToEight(p, v);
    }
    if (v < e8 * e8) {
        return putEight(putUpToEight(p, v / e8), v % e8);
    }
    p = putUpToEight(p, v / (e8 * e8));  // at most 1844
    return putEight(putEight(p, v / e8 % e8), v % e8);
}

// putNumber's bytes, with the digits of value / 100 taken from `kept` when it holds them,
// and kept when it does not. A value below 100, and a negative one, is written afresh.
[[gnu::always_inline]] inline char* putNumber(char* p, std::int64_t value,
                                              detail::KeptDigits& kept) {
    if (value < 100) {
        return putNumber(p, value);
    }
    const auto v = static_cast<std::uint64_t>(value);
    std::uint64_t lastTwo = v - kept.from;
    if (lastTwo >= 100) {
        char* const digits = kept.digits.data();
        const std::uint64_t hundreds = v / 100;
        kept.from = hundreds * 100;
        kept.size = static_cast<std::size_t>(
            putNumber(digits, static_cast<std::int64_t>(hundreds)) - digits);
        lastTwo = v - kept.from;
    }
    // at most 17 digits, moved as one block of 24 bytes within the number's room
    constexpr std::size_t block = 24;
    static_assert(block <= numberLength + slack && numberLength + slack <= sizeof kept.digits);
    std::memcpy(p, kept.digits.data(), block);
    p += kept.size;
    const char* const pair = &digitPairs[2 * lastTwo];
    p[0] = pair[0];
    p[1] = pair[1];
    return p + 2;
}

}  // namespace xmllex::decimal
