// The program's run over the documents its command line names, into one output.
#pragma once

#include "command_line.hpp"

#include <cstddef>

inline constexpr const char* outOfMemory = "Not enough memory!\n";

// The message, which ends in its own line feed, then a line end. Allocates nothing, so
// that it works when memory has run out.
void report(const char* msg);

// XMLLEX_PIECE_SIZE, a testing knob, sets the bytes a piece of the pipeline holds, so that
// tests can cut a document every few bytes: `pieceSize` is 0 when it is not set, and the
// answer false when it is not a positive decimal number ("", "0", "abc", "-3", " 5", "4k",
// too large).
bool pieceSizeSetting(std::size_t& pieceSize);

// Lists every document of the command line, in its order, in pieces of `pieceSize` bytes
// with several jobs (0: the pipeline's own): the status the program ends with, 0 when all
// were listed and 1 after a failure (whose message it has written).
int listAll(const CommandLine& commandLine, std::size_t pieceSize);

// Whether the command line or XMLLEX_NO_PAUSE asks the console not to wait for a key.
bool noPauseAsked(const CommandLine& commandLine);
