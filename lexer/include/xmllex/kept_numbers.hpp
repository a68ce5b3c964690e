// What a writer of records keeps from one record to the next: the decimal text of the
// numbers it wrote last. A record's line number is mostly the last one's, and its position
// and start mostly differ from the last ones in their last two digits only; the kept text
// spares working those digits out again. A default-made one keeps nothing yet. Whatever it
// keeps, a record's bytes are the same; it belongs to one writer, on one thread.
//
//     xmllex::KeptNumbers kept;
//     for (const auto& lexeme : lexemes) {
//         xmllex::writeListingRecord(out, lexeme, kept);
//     }
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace xmllex {

namespace detail {

// The digits of one number of 100 or more but its last two, which the numbers from `from`
// to `from` + 99 share; at first none, since no such number is within 100 of 0.
struct KeptDigits {
    std::uint64_t from = 0;
    std::array<char, 32> digits{};
    std::size_t size = 0;
};

}  // namespace detail

struct KeptNumbers {
    detail::KeptDigits position;
    detail::KeptDigits line;
    detail::KeptDigits column;
    detail::KeptDigits start;
};

}  // namespace xmllex
