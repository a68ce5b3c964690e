// The platform layer on Windows.
#include "platform.hpp"

#include <cstdlib>
#include <sys/stat.h>

namespace platform {

FileFacts describeFile(std::FILE* pFile) {
    struct _stat64 facts {};
    if (_fstat64(_fileno(pFile), &facts) != 0) {
        return {};
    }
    FileFacts result;
    result.isDirectory = (facts.st_mode & _S_IFMT) == _S_IFDIR;
    result.hasSize = (facts.st_mode & _S_IFMT) == _S_IFREG;
    result.size = result.hasSize ? static_cast<std::uint64_t>(facts.st_size) : 0;
    return result;
}

// Standard output keeps its text mode: the console convention turns each line feed of
// the listing into CR LF.
// The command interpreter's own "pause" prints its prompt and waits for a key.
void pauseConsole() { [[maybe_unused]] const int ignored = std::system("pause"); }

}  // namespace platform
