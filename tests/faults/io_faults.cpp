// Faults injected into the program's reading and writing, for the tests: loaded before
// the C library with LD_PRELOAD, and set by the environment.
//   XMLLEX_FAIL_READ_AFTER=N  reading hands on N bytes in all, then fails as a device does;
//                             a positioned read (pread) fails at the file's byte N alike
//   XMLLEX_FAIL_READ_ONCE=B:N the first read that asks for a byte of [B, B + N) gets the bytes
//                             before B and fails with EIO there, as a bad sector does; every
//                             other read, that one again included, succeeds. Reading a stream
//                             ends at its first error, so there it is XMLLEX_FAIL_READ_AFTER=B
//   XMLLEX_READ_HICCUPS=1     every positioned read hands on at most half the bytes asked for
//                             (at least one), and every other one first fails with EINTR, as
//                             a signal and a network file system give them: never an end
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
std::atomic<bool> failedOnce{false};

// "A:B" of a setting, or -1 and -1
struct Pair {
    long long first = -1;
    long long second = -1;
};

Pair pairSetting(const char* name) {
    Pair pair;
    if (const char* value = std::getenv(name)) {
        char* end = nullptr;
        pair.first = std::strtoll(value, &end, 10);
        pair.second = *end == ':' ? std::atoll(end + 1) : -1;
    }
    return pair;
}

// How many of `count` bytes at `offset` a read hands on before it fails, or -1 when it
// succeeds: the failure at `limit` (XMLLEX_FAIL_READ_AFTER, every time) or at the start of
// XMLLEX_FAIL_READ_ONCE's range (the first read that reaches into it).
long long bytesBeforeFailure(long long offset, std::size_t count) {
    static const long long limit = setting("XMLLEX_FAIL_READ_AFTER");
    static const Pair once = pairSetting("XMLLEX_FAIL_READ_ONCE");
    const long long end = offset + static_cast<long long>(count);
    if (limit >= 0 && end > limit) {
        return limit > offset ? limit - offset : 0;
    }
    if (once.first < 0 || end <= once.first || offset >= once.first + once.second || failedOnce) {
        return -1;
    }
    // a read that starts before B hands on the bytes before it; the one asked for from B
    // fails (a stream's is one read, and stops there)
    if (offset < once.first) {
        return once.first - offset;
    }
    return failedOnce.exchange(true) ? -1 : 0;
}

}  // namespace

// The C library's own parameter names are reserved ones, which these cannot take.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" std::size_t fread(void* buffer, std::size_t size, std::size_t count, std::FILE* stream) {
    static const auto real =
        realOne<std::size_t (*)(void*, std::size_t, std::size_t, std::FILE*)>("fread");
    if (size != 1) {
        return real(buffer, size, count, stream);
    }
    if (readFailed) {
        errno = EIO;
        return 0;
    }
    const long long before = bytesBeforeFailure(bytesRead.load(), count);
    if (before < 0) {
        const std::size_t got = real(buffer, 1, count, stream);
        bytesRead += static_cast<long long>(got);
        return got;
    }
    const auto asked = static_cast<std::size_t>(before);
    const std::size_t got = asked > 0 ? real(buffer, 1, asked, stream) : 0;
    bytesRead += static_cast<long long>(got);
    readFailed = true;
    errno = EIO;
    return got;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" ssize_t pread(int fd, void* buffer, std::size_t count, off_t offset) {
    static const auto real = realOne<ssize_t (*)(int, void*, std::size_t, off_t)>("pread");
    static const Pair cut = pairSetting("XMLLEX_CUT_FILE");  // the size, then when
    static const bool hiccuping = setting("XMLLEX_READ_HICCUPS") == 1;
    if (cut.second >= 0 && offset >= cut.second && !fileCut.exchange(true)) {
        // the program reads the file only: cut it by its name
        char link[64];
        char name[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t length = readlink(link, name, sizeof name - 1);
        if (length < 0) {
            std::abort();
        }
        name[length] = '\0';
        if (truncate(name, cut.first) != 0) {
            std::abort();
        }
    }
    // each thread's own: a thread that retries after EINTR gets bytes the next time
    thread_local long long hiccups = 0;
    if (hiccuping) {
        if (hiccups++ % 2 == 0) {
            errno = EINTR;
            return -1;
        }
        count = count > 1 ? count / 2 : count;
    }
    const long long before = bytesBeforeFailure(offset, count);
    if (before < 0) {
        return real(fd, buffer, count, offset);
    }
    if (before > 0) {
        return real(fd, buffer, static_cast<std::size_t>(before), offset);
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
