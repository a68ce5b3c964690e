// The signature every record writer of the program has, whatever its format.
#pragma once

#include "xmllex/kept_numbers.hpp"
#include "xmllex/lexer.hpp"

#include <functional>
#include <streambuf>

// Writes one record into the buffer; false when the buffer took less than all of it. The
// caller keeps the numbers from one record to the next, one KeptNumbers to a thread.
using RecordWriter = std::function<bool(std::streambuf& out, const xmllex::LexemeView<char>& lexeme,
                                        xmllex::KeptNumbers& kept)>;
