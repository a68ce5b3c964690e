// The document reader.
#include "reader.hpp"

#include "file_name.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"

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
constexpr std::size_t blockSize = std::size_t{1} << 18;

// The length of the text a file of known size gives: its size less one for each CR LF,
// plus the final line feed. Only files near the limit are worth the extra pass, which
// returns to where reading started.
bool fitsLimit(const Document& document) {
    const std::uint64_t size = document.facts.size;
    if (size < xmllex::maxTextLength) {
        return true;
    }
    if (size / 2 >= xmllex::maxTextLength) {
        return false;  // even a file of nothing but CR LF would be too long
    }
    std::FILE* const pFile = document.file.get();
    std::fpos_t start{};
    if (std::fgetpos(pFile, &start) != 0) {
        throw document.cannotRead;
    }
    std::vector<char> chunk(std::size_t{1} << 20);
    std::uint64_t pairs = 0;
    bool afterReturn = false;  // the previous chunk ended in CR
    while (const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), pFile)) {
        const char* const end = chunk.data() + count;
        pairs += afterReturn && chunk[0] == '\n' ? 1 : 0;
        for (const char* p = chunk.data();
             (p = static_cast<const char*>(std::memchr(p, '\r', end - p))) != nullptr; ++p) {
            pairs += p + 1 < end && p[1] == '\n' ? 1 : 0;
        }
        afterReturn = chunk[count - 1] == '\r';
    }
    if (std::ferror(pFile) != 0 || std::fsetpos(pFile, &start) != 0) {
        throw document.cannotRead;
    }
    return size - pairs + 1 <= xmllex::maxTextLength;
}

}  // namespace

void refuseIfTooLarge(const Document& document) {
    if (document.facts.hasSize && !fitsLimit(document)) {
        throw document.tooLarge;
    }
}

Document openFile(const std::string& fileName, bool sizeChecked) {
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
    document.tooLarge = "File " + quotedName(fileName) + " is too large!\n";
    document.fileSize = facts.hasSize ? facts.size : 0;
    if (sizeChecked) {
        refuseIfTooLarge(document);
    }
    return document;
}

Document openStandardInput(bool sizeChecked) {
    platform::readBinary(stdin);
    Document document;
    document.file = File(stdin);
    document.facts = platform::describeFile(stdin);
    document.cannotRead = "Cannot read standard input!\n";
    document.tooLarge = "Standard input is too large!\n";
    document.fileSize = document.facts.hasSize ? document.facts.size : 0;
    // `xmllex - <directory`: the shell opened it, but it never reads
    if (document.facts.isDirectory) {
        throw document.cannotRead;
    }
    if (sizeChecked) {
        refuseIfTooLarge(document);
    }
    return document;
}

void readText(Document& document, const std::function<void(std::string_view)>& take) {
    std::FILE* const pFile = document.file.get();
    // the text of a block is written over its bytes, one place earlier: a CR that ended the
    // block before and that no LF follows goes first. Left uninitialised: a small document
    // touches only the pages it fills.
    const auto pBlock = std::make_unique_for_overwrite<char[]>(blockSize + 2);
    char* const text = pBlock.get();
    char* const bytes = text + 1;
    xmllex::TextConversion conversion;
    std::size_t length = 0;  // of the text so far
    while (true) {
        std::size_t count = 0;
        bool failed = false;
        if (document.read) {
            failed = !document.read(document, bytes, blockSize, count);
        } else {
            count = std::fread(bytes, 1, blockSize, pFile);
            failed = count < blockSize && std::ferror(pFile) != 0;
            document.bytesRead += count;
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
        // a document without a size (a pipe, a device) can only be measured as it is read:
        // what fits is listed, then the message
        const std::size_t room = xmllex::maxTextLength - length;
        if (n > room || (n == room && !atEnd)) {
            take({text, room - 1});
            throw document.tooLarge;
        }
        take({text, n});
        length += n;
        if (atEnd) {
            return;
        }
    }
}
