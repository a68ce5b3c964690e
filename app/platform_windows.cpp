// The platform layer on Windows.
#include "platform.hpp"

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace platform {

namespace {

// The volume and the file's index on it: st_ino is 0 on Windows.
void identify(FileFacts& result, HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK ||
        GetFileInformationByHandle(handle, &information) == 0 ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return;
    }
    result.hasIdentity = true;
    result.device = information.dwVolumeSerialNumber;
    result.inode = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
}

}  // namespace

FileFacts describePath(const char* name) {
    FileFacts result;
    const HANDLE handle =
        CreateFileA(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        identify(result, handle);
        CloseHandle(handle);
    }
    return result;
}

bool isSameFile(const FileFacts& a, const FileFacts& b) {
    return a.hasIdentity && b.hasIdentity && a.device == b.device && a.inode == b.inode;
}

bool isTerminal(std::FILE* pFile) { return _isatty(_fileno(pFile)) != 0; }

unsigned coresAllowed() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    unsigned cpus = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0) {
        for (; process != 0; process &= process - 1) {
            ++cpus;
        }
    }
    return cpus > 0 ? cpus : 1;
}

FileFacts describeFile(std::FILE* pFile) {
    struct _stat64 facts {};
    if (_fstat64(_fileno(pFile), &facts) != 0) {
        return {};
    }
    FileFacts result;
    identify(result, reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(pFile))));
    result.isDirectory = (facts.st_mode & _S_IFMT) == _S_IFDIR;
    result.hasSize = (facts.st_mode & _S_IFMT) == _S_IFREG;
    // standard input may stand inside its file
    const __int64 start = result.hasSize ? _ftelli64(pFile) : 0;
    result.size = result.hasSize && start >= 0 && start <= facts.st_size
                      ? static_cast<std::uint64_t>(facts.st_size - start)
                      : 0;
    return result;  // never readableAt: every document is read as a stream here
}

std::size_t readAt(std::FILE* /*pFile*/, std::uint64_t /*offset*/, char* /*out*/,
                   std::size_t /*count*/, bool& failed) {
    failed = true;
    return 0;
}

// Standard output is in text mode, which only its stream writes.
bool writableAt(std::FILE* /*pFile*/, std::uint64_t& /*offset*/) { return false; }

long long writeAt(std::FILE* /*pFile*/, std::uint64_t /*offset*/, const char* /*bytes*/,
                  std::size_t /*count*/) {
    return -1;
}

void readFrom(std::FILE* /*pFile*/, std::uint64_t /*offset*/) {}

bool moveTo(std::FILE* /*pFile*/, std::uint64_t /*offset*/, bool /*cut*/) { return false; }

// Text mode would fold CR LF and end the input at the first Ctrl-Z byte.
void readBinary(std::FILE* pFile) { _setmode(_fileno(pFile), _O_BINARY); }

// Standard output keeps its text mode: the console convention turns each line feed of
// the listing into CR LF.
// The command interpreter's own "pause" prints its prompt and waits for a key.
void pauseConsole() { [[maybe_unused]] const int ignored = std::system("pause"); }

}  // namespace platform
