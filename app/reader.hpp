// Reads the document into the tokenizer's text.
#pragma once

#include "document_text.hpp"

#include <string>
#include <string_view>

// The file's bytes as text: each byte becomes the character of the same value, a carriage
// return directly before a line feed is dropped, and one line feed follows the last line
// (so a file that ends with a line feed gives a text that ends with two).
// Throws a message (std::string, ending in a line feed) that names the file as given
// when the file cannot be opened or read, or when the text would be too long for the
// lexemes' 32-bit positions.
std::u16string readFile(std::string fileName);

// The same from standard input, read from where it stands to its end; its messages say
// "standard input". The stream is switched to binary where that differs from text.
std::u16string readStandardInput();
