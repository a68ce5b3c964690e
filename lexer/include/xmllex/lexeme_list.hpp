// The step by which `splitIntoLexemes` puts a completed lexeme into the list, for a program
// that builds a list of records with a loop of its own.
#pragma once

#include "xmllex/lexer.hpp"

#include <vector>

namespace xmllex {

// Completes the lexeme under construction: appends a heap copy of `lex`, then clears its
// text, type and position. The line and column counters keep their values.
void addLexeme(std::vector<Lexeme*>& pLexemes, Lexeme& lex);

}  // namespace xmllex
