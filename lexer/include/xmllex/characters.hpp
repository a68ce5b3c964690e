// The two classes of characters that the tokenizer splits a text by, for a program that reads
// a text as it does.
#pragma once

namespace xmllex {

// Letters of ASCII and Cyrillic, digits, '_', '-', '.', ':' and every code from 128 to 255.
bool isNameSymbol(char16_t c);

// Space, tab and line feed; a carriage return or form feed is not one.
bool isSpaceSymbol(char16_t c);

}  // namespace xmllex
