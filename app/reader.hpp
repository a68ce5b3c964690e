// Reads the document as the tokenizer's text, a block at a time.
#pragma once

#include "platform.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

// Closes a file the program opened; standard input is left as it is.
struct FileCloser {
    void operator()(std::FILE* pFile) const;
};
using File = std::unique_ptr<std::FILE, FileCloser>;

struct Document;

// Reads the next bytes of a document that does not come straight from its file (a
// decompressed one): fills `bytes` with `count` of them unless the end comes first, and
// says how many in `got`. False on a read error or a damaged stream, after `got` bytes.
using ByteReader =
    std::function<bool(Document& document, char* bytes, std::size_t count, std::size_t& got)>;

// A document open for reading, and what a failure while reading it says, naming it.
struct Document {
    File file;
    platform::FileFacts facts;  // of the text that is read: a decompressed one has no size
    std::string cannotRead;
    ByteReader read;              // when set, the bytes come from here and not straight from
                                  // the file
    std::uint64_t bytesRead = 0;  // from the file so far
    std::uint64_t fileSize = 0;   // of a regular file, for the share read; 0 when unknown
    // The first bytes read straight from the file, as many as tell a compressed format.
    std::array<char, 6> firstBytes{};
    std::size_t firstBytesKept = 0;
};

// Reads up to `count` of the document's next bytes straight from its file, fewer only at
// its end or before an error, which sets `failed`; counts them, and keeps the first ones.
std::size_t readFromFile(Document& document, char* bytes, std::size_t count, bool& failed);

// Opens the named file. Throws "Cannot open file NAME!\n" (a std::string, the name as
// given) when it cannot be opened or is a directory.
Document openFile(const std::string& fileName);

// The same for standard input, from where it stands; its messages say "standard input".
// The stream is switched to binary where that differs from text.
Document openStandardInput();

// Reads the document to its end and hands its text to `take` a block at a time: each byte
// becomes the character of the same value, a carriage return directly before a line feed
// is dropped, and one line feed follows the last line (so a file that ends with a line feed
// gives a text that ends with two). A read error throws the document's cannot-read message
// after the text before it has been handed on.
void readText(Document& document, const std::function<void(std::string_view)>& take);
