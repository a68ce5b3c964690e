// The listing form of a record, as the program prints it: six lines and an empty one.
//
//     _______________________________________________
//     Text: note
//     Type: open tag
//     Position: 6
//     Line number: 0
//     Symbol number: 6
//
// Every character of the text up to its first NUL goes out as the byte of the same value; a
// 16-bit one above 255 has no byte and goes out as '?'.
#pragma once

#include "xmllex/kept_numbers.hpp"
#include "xmllex/lexer.hpp"

#include <streambuf>

namespace xmllex {

// Writes one record of the listing: its six lines and the empty line after it, without
// flushing. Returns false when the buffer took less than all of it. A writer of many
// records passes the numbers it keeps from one to the next.
bool writeListingRecord(std::streambuf& out, const LexemeView<char>& lexeme, KeptNumbers& kept);
bool writeListingRecord(std::streambuf& out, const LexemeView<char>& lexeme);
bool writeListingRecord(std::streambuf& out, const LexemeView<char16_t>& lexeme);

}  // namespace xmllex
