// Compressed documents, read decompressed when the command line asks for it (-z).
#pragma once

#include "reader.hpp"

#include <string>

// When the document's first bytes are those of a gzip, bzip2, xz or zstd stream, makes it
// read decompressed, as a source without a size (like a pipe); otherwise it goes on to be
// read as it is, from its first byte. `shownName` is the name as messages show it, empty
// for standard input. Throws the document's cannot-read message when even the first bytes
// cannot be read, and "File NAME is compressed with FORMAT, which this build cannot
// read!\n" for a format the build was made without.
void readDecompressed(Document& document, const std::string& shownName);
