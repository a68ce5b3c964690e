// The document reader.
#include "reader.hpp"

#include "file_name.hpp"
#include "platform.hpp"
#include "xmllex/lexer.hpp"

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// What a failure while reading says, naming the document.
struct Messages {
    std::string cannotRead;
    std::string tooLarge;
};

struct FileCloser {
    void operator()(std::FILE* pFile) const { std::fclose(pFile); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

using Chunk = std::array<char, std::size_t{1} << 16>;

// The length of the text a file of known size gives: its size less one for each CR LF,
// plus the final line feed. Only files near the limit are worth the extra pass, which
// returns to where reading started.
bool fitsLimit(std::FILE* pFile, std::uint64_t size, const Messages& messages) {
    if (size < xmllex::maxTextLength) {
        return true;
    }
    if (size / 2 >= xmllex::maxTextLength) {
        return false;  // even a file of nothing but CR LF would be too long
    }
    std::fpos_t start{};
    if (std::fgetpos(pFile, &start) != 0) {
        throw messages.cannotRead;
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
        throw messages.cannotRead;
    }
    return size - pairs + 1 <= xmllex::maxTextLength;
}

// Reads an open file from where it stands to its end.
std::u16string readOpenFile(std::FILE* pFile, const platform::FileFacts& facts,
                            const Messages& messages) {
    if (facts.hasSize && !fitsLimit(pFile, facts.size, messages)) {
        throw messages.tooLarge;
    }

    std::u16string s;
    if (facts.hasSize) {
        s.reserve(static_cast<std::size_t>(facts.size) + 1);
    }
    Chunk chunk;
    bool pendingReturn = false;
    while (const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), pFile)) {
        appendWidened(s, chunk.data(), count, pendingReturn);
        // a file without a size (a pipe, a device) can only be measured as it is read
        if (s.size() + (pendingReturn ? 1 : 0) >= xmllex::maxTextLength) {
            throw messages.tooLarge;
        }
        // a short chunk is the end (or an error): a terminal would be asked once more
        if (count < chunk.size()) {
            break;
        }
    }
    if (std::ferror(pFile) != 0) {
        throw messages.cannotRead;
    }
    finishText(s, pendingReturn);
    return s;
}

}  // namespace

// NOLINTNEXTLINE(performance-unnecessary-value-param): the reader keeps its own copy
std::u16string readFile(std::string fileName) {
    const File file(std::fopen(fileName.c_str(), "rb"));
    const std::string cannotOpen = "Cannot open file " + quotedName(fileName) + "!\n";
    if (!file) {
        throw cannotOpen;
    }
    const platform::FileFacts facts = platform::describeFile(file.get());
    // a directory opens on some systems but never reads
    if (facts.isDirectory) {
        throw cannotOpen;
    }
    const Messages messages{"Cannot read file " + quotedName(fileName) + "!\n",
                            "File " + quotedName(fileName) + " is too large!\n"};
    return readOpenFile(file.get(), facts, messages);
}

std::u16string readStandardInput() {
    platform::readBinary(stdin);
    const Messages messages{"Cannot read standard input!\n", "Standard input is too large!\n"};
    const platform::FileFacts facts = platform::describeFile(stdin);
    // `xmllex - <directory`: the shell opened it, but it never reads
    if (facts.isDirectory) {
        throw messages.cannotRead;
    }
    return readOpenFile(stdin, facts, messages);
}
