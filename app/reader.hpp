// Reads the document as the tokenizer's text, a block at a time.
#pragma once

#include "platform.hpp"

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

// A document open for reading, and what a failure while reading it says, naming it.
struct Document {
    File file;
    platform::FileFacts facts;
    std::string cannotRead;
};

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
