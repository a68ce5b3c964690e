// The document reader.
#include "reader.hpp"

#include "file_name.hpp"
#include "read_room.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

void FileCloser::operator()(std::FILE* pFile) const {
    if (pFile != stdin) {
        std::fclose(pFile);
    }
}

namespace {

// Bytes read at a time: large enough that a read costs little per byte, small enough to
// stay in the caches.
constexpr std::size_t blockSize = std::size_t{1} << 16;

}  // namespace

Document openFile(const std::string& fileName) {
    File file(std::fopen(fileName.c_str(), "rb"));
    const int openError = errno;
    const std::string cannotOpen = "Cannot open file " + quotedName(fileName) + "!\n";
    if (!file) {
        if (openError == ENOMEM) {
            throw std::bad_alloc();  // the stream's own memory, not the file
        }
        throw cannotOpen;
    }
    const platform::FileFacts facts = platform::describeFile(file.get());
    // a directory opens on some systems but never reads
    if (facts.isDirectory) {
        throw cannotOpen;
    }
    Document document;
    document.file = std::move(file);
    document.facts = facts;
    document.cannotRead = "Cannot read file " + quotedName(fileName) + "!\n";
    document.fileSize = facts.hasSize ? facts.size : 0;
    return document;
}

Document openStandardInput() {
    platform::readBinary(stdin);
    Document document;
    document.file = File(stdin);
    document.facts = platform::describeFile(stdin);
    document.cannotRead = "Cannot read standard input!\n";
    document.fileSize = document.facts.hasSize ? document.facts.size : 0;
    // `xmllex - <directory`: the shell opened it, but it never reads
    if (document.facts.isDirectory) {
        throw document.cannotRead;
    }
    return document;
}

std::size_t readFromFile(Document& document, char* bytes, std::size_t count, bool& failed) {
    std::FILE* const pFile = document.file.get();
    const std::size_t got = std::fread(bytes, 1, count, pFile);
    failed = got < count && std::ferror(pFile) != 0;
    const std::size_t kept = std::min(got, document.firstBytes.size() - document.firstBytesKept);
    std::memcpy(document.firstBytes.data() + document.firstBytesKept, bytes, kept);
    document.firstBytesKept += kept;
    document.bytesRead += got;
    return got;
}

void readText(Document& document, const std::function<void(std::string_view)>& take) {
    // the text of a block is written over its bytes, one place earlier: a CR that ended the
    // block before and that no LF follows goes first. Left uninitialised: a small document
    // touches only the pages it fills.
    const ReadRoom room(1, blockSize + 1);
    char* const bytes = room.reads;
    char* const text = bytes - 1;
    xmllex::TextConversion conversion;
    while (true) {
        std::size_t count = 0;
        bool failed = false;
        if (document.read) {
            failed = !document.read(document, bytes, blockSize, count);
        } else {
            count = readFromFile(document, bytes, blockSize, failed);
        }
        std::size_t n = xmllex::convertPiece(conversion, {bytes, count}, text);
        // a short block is the end (or an error): a terminal would be asked once more
        const bool atEnd = count < blockSize || failed;
        if (failed) {
            take({text, n});
            throw document.cannotRead;
        }
        if (atEnd) {
            n += xmllex::convertEnd(conversion, text + n);
        }
        take({text, n});
        if (atEnd) {
            return;
        }
    }
}
