// A lexeme record as one line of tab-separated values: kind, position, line, column, start
// and text, the numbers in decimal as in the listing.
//
//     open tag	6	0	6	2	note
//
// In the text, tab, line feed, carriage return and backslash are written \t \n \r \\, and
// every other byte as it is.
#pragma once

#include "xmllex/kept_numbers.hpp"
#include "xmllex/lexer.hpp"

#include <streambuf>
#include <string_view>

namespace xmllex {

// Writes the record's line, ending in a line feed, without flushing. Returns false when
// the buffer took less than all of it.
bool writeTsvRecord(std::streambuf& out, const LexemeView<char>& lexeme, KeptNumbers& kept);
bool writeTsvRecord(std::streambuf& out, const LexemeView<char>& lexeme);

// Writes `text` as a field, escaped as a record's text is. Returns false when the buffer
// took less than all of it.
bool writeTsvText(std::streambuf& out, std::string_view text);

}  // namespace xmllex
