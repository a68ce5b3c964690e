// The record writers' decimal numbers against the standard library's, on every number of
// digits and the values at each side of a change in it.
#include "decimal.hpp"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using xmllex::decimal::numberLength;
using xmllex::decimal::putNumber;
using xmllex::decimal::slack;

std::string standard(std::int64_t value) {
    std::array<char, 24> digits{};
    return {digits.data(), std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr};
}

// The values where the number of digits changes, and at the eight-digit steps, each with
// its neighbours, and both signs of them; the extremes of 32 and 64 bits.
std::vector<std::int64_t> edgeValues() {
    std::vector<std::int64_t> values = {std::numeric_limits<std::int64_t>::max(),
                                        std::numeric_limits<std::int64_t>::min(),
                                        std::numeric_limits<std::int64_t>::min() + 1,
                                        std::numeric_limits<std::int32_t>::max(),
                                        std::numeric_limits<std::int32_t>::min(),
                                        std::int64_t{1} << 31,
                                        std::int64_t{1} << 32,
                                        1234567890123456789,
                                        1020304050607080900,
                                        100000001000000010};
    std::int64_t power = 1;
    for (int digits = 1; digits <= 19; ++digits) {
        for (const std::int64_t v : {power - 1, power, power + 1, 2 * power - 1, 9 * power}) {
            values.push_back(v);
            values.push_back(-v);
        }
        if (digits < 19) {
            power *= 10;
        }
    }
    return values;
}

// Each value in a buffer of marks: the digits where they belong, and nothing written past
// the room the writers keep for a number.
void check(std::int64_t value) {
    std::array<char, numberLength + slack + 8> buffer;
    buffer.fill('#');
    char* const end = putNumber(buffer.data(), value);
    const std::string expected = standard(value);
    ASSERT_EQ(std::string(buffer.data(), end), expected) << value;
    for (std::size_t k = numberLength + slack; k < buffer.size(); ++k) {
        ASSERT_EQ(buffer[k], '#') << value << " wrote past its room at " << k;
    }
}

TEST(DecimalNumbers, AreTheStandardDigits) {
    for (const std::int64_t value : edgeValues()) {
        check(value);
    }
}

// Every value up to a million and its negative: each digit in each place, with the leading
// zeros of every length dropped.
TEST(DecimalNumbers, EveryValueUpToAMillion) {
    for (std::int64_t value = 0; value <= 1000000; ++value) {
        check(value);
        check(-value);
    }
}

// Past eight digits the low part keeps its inner zeros: 100000000, 100000007, 10000000000000005.
TEST(DecimalNumbers, InnerZerosOfLongNumbers) {
    for (const std::int64_t high :
         {std::int64_t{1}, std::int64_t{99}, std::int64_t{100000000}, std::int64_t{92233720367}}) {
        for (const std::int64_t low : {0, 7, 10, 99999, 10000000, 99999999}) {
            check(high * 100000000 + low);
        }
    }
}

// Numbers written one after another through the digits kept from the one before, as a
// writer of records does: each as the standard digits, whatever came before it.
TEST(KeptDigits, GiveTheStandardDigitsAfterAnyNumber) {
    struct Run {
        const char* name;
        std::vector<std::int64_t> values;
    };
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::vector<Run> runs = {
        {"steps over hundreds", {98, 99, 100, 101, 199, 200, 201, 1099, 1100, 1100, 1101}},
        {"steps over a digit more", {9998, 9999, 10000, 10001, 99999999, 100000000, 100000001}},
        {"down again", {100000001, 100000000, 99999999, 10001, 10000, 9999, 100, 99, 7, 0}},
        {"negative between",
         {12345, -12345, 12345, -1, 12346, std::numeric_limits<std::int64_t>::min(), 12347}},
        {"jumps", {250, 2500, 25000, 250, 1234567890123456789, 1234567890123456700, 250}},
        {"the largest", {max - 100, max - 1, max, 100, max}},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        xmllex::detail::KeptDigits kept;
        for (const std::int64_t value : run.values) {
            std::array<char, numberLength + slack + 8> buffer;
            buffer.fill('#');
            char* const end = putNumber(buffer.data(), value, kept);
            EXPECT_EQ(std::string(buffer.data(), end), standard(value)) << value;
            for (std::size_t k = numberLength + slack; k < buffer.size(); ++k) {
                ASSERT_EQ(buffer[k], '#') << value << " wrote past its room at " << k;
            }
        }
    }
}

}  // namespace
