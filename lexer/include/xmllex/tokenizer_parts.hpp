// The tokenizer's parts that a program may use on their own: its two character classes and
// the step that completes a lexeme.
#pragma once

#include "xmllex/lexer.hpp"

namespace xmllex {

// Letters of ASCII and Cyrillic, digits, '_', '-', '.', ':' and every code from 128 to 255.
bool isNameSymbol(char16_t c);

// Space, tab and line feed; a carriage return or form feed is not one.
bool isSpaceSymbol(char16_t c);

// Completes the lexeme under construction: appends a heap copy of `lex`, then clears its
// text, type and position. The line and column counters keep their values.
void addLexeme(std::vector<Lexeme*>& pLexemes, Lexeme& lex);

}  // namespace xmllex
