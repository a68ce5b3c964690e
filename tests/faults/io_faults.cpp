// Faults injected into the program's reading and writing, for the tests: loaded before
// the C library with LD_PRELOAD, and set by the environment.
//   XMLLEX_FAIL_READ_AFTER=N  reading hands on N bytes in all, then fails as a device does;
//                             a positioned read (pread) fails at the file's byte N alike
//   XMLLEX_CUT_FILE=N:X       the first positioned read at or past byte X first cuts the
//                             file to N bytes, as another program shortening it would
//   XMLLEX_FAIL_THREADS=K     only the first K threads start (pthread_create), as when the
//                             system has run out of them
//   XMLLEX_FAIL_WRITE=K       the K-th write of standard output (fwrite, or pwrite of a
//                             listing written at offsets), from 1, writes nothing and fails with
//                             EAGAIN, as a full non-blocking pipe makes it; the later ones
//                             work
//   XMLLEX_FAIL_DLOPEN=NAME   loading the shared library NAME, as dlopen is asked for it,
//                             fails, as on a system where it is not installed
#include <dlfcn.h>
#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
std::atomic<long long> threads{0};
std::atomic<bool> fileCut{false};

// "N:X" of XMLLEX_CUT_FILE, or -1 and -1
struct Cut {
    long long size = -1;
    long long when = -1;
};

Cut cutSetting() {
    Cut cut;
    if (const char* value = std::getenv("XMLLEX_CUT_FILE")) {
        char* end = nullptr;
        cut.size = std::strtoll(value, &end, 10);
        cut.when = *end == ':' ? std::atoll(end + 1) : -1;
    }
    return cut;
}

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
    static const Cut cut = cutSetting();
    if (cut.when >= 0 && offset >= cut.when && !fileCut.exchange(true)) {
        // the program reads the file only: cut it by its name
        char link[64];
        char name[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, name, sizeof name - 1);
        if (length < 0) {
            std::abort();
        }
        name[length] = '\0';
        if (truncate(name, cut.size) != 0) {
            std::abort();
        }
    }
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

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*),
                              void* arg) {
    static const auto real =
        realOne<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>(
            "pthread_create");
    static const long long allowed = setting("XMLLEX_FAIL_THREADS");
    if (allowed >= 0 && threads++ >= allowed) {
        return EAGAIN;
    }
    return real(thread, attr, start, arg);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pwrite(int fd, const void* buffer, std::size_t count, off_t offset) {
    static const auto real = realOne<ssize_t (*)(int, const void*, std::size_t, off_t)>("pwrite");
    static const long long failing = setting("XMLLEX_FAIL_WRITE");
    if (fd == 1 && ++writes == failing) {
        errno = ENOSPC;
        return -1;
    }
    return real(fd, buffer, count, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pwrite64(int fd, const void* buffer, std::size_t count, off_t offset) {
    return pwrite(fd, buffer, count, offset);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" void* dlopen(const char* file, int mode) {
    static const auto real = realOne<void* (*)(const char*, int)>("dlopen");
    static const char* const failing = std::getenv("XMLLEX_FAIL_DLOPEN");
    if (failing != nullptr && file != nullptr && std::strcmp(file, failing) == 0) {
        return nullptr;
    }
    return real(file, mode);
}
