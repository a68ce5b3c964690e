// The program's run over the documents its command line names, into one output.
#pragma once

#include "command_line.hpp"

inline constexpr const char* outOfMemory = "Not enough memory!\n";

// The message, which ends in its own line feed, then a line end. Allocates nothing, so
// that it works when memory has run out.
void report(const char* msg);

// Lists every document of the command line, in its order: the status the program ends
// with, 0 when all were listed and 1 after a failure (whose message it has written).
int listAll(const CommandLine& commandLine);

// Whether the command line or XMLLEX_NO_PAUSE asks the console not to wait for a key.
bool noPauseAsked(const CommandLine& commandLine);
