// Compressed documents, read decompressed when the command line asks for it (-z).
#pragma once

#include "reader.hpp"

#include <string>
#include <string_view>

// The compressed format whose streams start with these bytes (the first six of a document
// are enough), or null for none: "gzip", "bzip2", "xz" or "zstd".
const char* compressionOf(std::string_view firstBytes);

// When the document's first bytes are those of a gzip, bzip2, xz or zstd stream, makes it
// read decompressed, as a source without a size (like a pipe); otherwise it goes on to be
// read as it is, from its first byte. `shownName` is the name as messages show it, empty
// for standard input. Throws the document's cannot-read message when even the first bytes
// cannot be read, "File NAME is compressed with FORMAT, which this build cannot read!\n"
// for a format the build was made without, "File NAME is compressed with FORMAT, but
// LIBRARY cannot be loaded!\n" when its library is missing, and std::bad_alloc when memory
// ran out while loading it. A decoder that runs out of memory later fails the reading with
// the document's cannot-read message turned into "Not enough memory!\n".
void readDecompressed(Document& document, const std::string& shownName);
