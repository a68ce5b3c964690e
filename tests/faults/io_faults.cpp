// Faults injected into the program's reading and writing, for the tests: loaded before
// the C library with LD_PRELOAD, and set by the environment.
//   XMLLEX_FAIL_READ_AFTER=N  reading hands on N bytes in all, then fails as a device does;
//                             a positioned read (pread) fails at the file's byte N alike
//   XMLLEX_FAIL_WRITE=K       the K-th fwrite (from 1) writes nothing and fails with
//                             EAGAIN, as a full non-blocking pipe makes it; the later work
#include <dlfcn.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

template <typename Function>
Function realOne(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

long long setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoll(value) : -1;
}

std::atomic<long long> bytesRead{0};
std::atomic<bool> readFailed{false};
std::atomic<long long> writes{0};

}  // namespace

// The C library's own parameter names are reserved ones, which these cannot take.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" std::size_t fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    static const auto real =
        realOne<std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*)>("fread");
    static const long long limit = setting("XMLLEX_FAIL_READ_AFTER");
    if (limit < 0 || size != 1) {
        return real(buffer, size, count, stream);
    }
    const long long left = limit - bytesRead.load();
    const std::size_t asked = left < static_cast<long long>(count)
                                  ? static_cast<std::size_t>(left > 0 ? left : 0)
                                  : count;
    const std::size_t got = asked > 0 ? real(buffer, 1, asked, stream) : 0;
    bytesRead += static_cast<long long>(got);
    if (asked < count) {
        readFailed = true;
        errno = EIO;
    }
    return got;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) {
    static const auto real = realOne<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
    static const long long limit = setting("XMLLEX_FAIL_READ_AFTER");
    if (limit < 0 || offset + static_cast<long long>(count) <= limit) {
        return real(fd, buffer, count, offset);
    }
    if (offset < limit) {
        return real(fd, buffer, static_cast<std::size_t>(limit - offset), offset);
    }
    errno = EIO;
    return -1;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pread64(int fd, void* buffer, std::size_t count, off_t offset) {
    return pread(fd, buffer, count, offset);
}

extern "C" int ferror(std::FILE* stream) {
    static const auto real = realOne<int (*)(std::FILE*)>("ferror");
    return stream != stdout && stream != stderr && readFailed ? 1 : real(stream);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" std::size_t fwrite(const void* buffer, std::size_t size, std::size_t count,
                              std::FILE* stream) {
    static const auto real =
        realOne<std::size_t (*)(const void*, std::size_t, std::size_t, std::FILE*)>("fwrite");
    static const long long failing = setting("XMLLEX_FAIL_WRITE");
    if (stream == stdout && ++writes == failing) {
        errno = EAGAIN;
        return 0;
    }
    return real(buffer, size, count, stream);
}
