// Allocations that fail, for the tests: loaded before the C library with LD_PRELOAD, and
// set by the environment. Allocations are counted from the start of main, over every
// thread, whether they come from operator new, the C library itself (a stream's buffer,
// a thread's own data) or the program's own malloc.
//   XMLLEX_FAIL_ALLOCATION=K       the K-th allocation (from 1) fails with ENOMEM; the
//                                  ones after it succeed again
//   XMLLEX_COUNT_ALLOCATIONS=FILE  once main returns, the number of allocations it made
//                                  is written to FILE, in decimal
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

// glibc's own allocator, under the names it keeps for code that stands in for malloc
// NOLINTBEGIN(bugprone-reserved-identifier): the C library's names
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pOld, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
}
// NOLINTEND(bugprone-reserved-identifier)

namespace {

using Main = int (*)(int, char**, char**);

Main realMain = nullptr;
long long failing = -1;
std::atomic<bool> counting{false};
std::atomic<long long> allocations{0};

// The environment is read before main, where getenv and atoll allocate nothing.
long long setting(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoll(value) : -1;
}

// Whether this allocation is the one that fails.
bool failsNow() {
    if (!counting.load(std::memory_order_relaxed)) {
        return false;
    }
    if (++allocations == failing) {
        errno = ENOMEM;
        return true;
    }
    return false;
}

// Writes `number` in decimal to `fileName` without allocating.
void writeNumber(const char* fileName, long long number) {
    char digits[24];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number > 0);
    const int fd = open(fileName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        const auto length = static_cast<std::size_t>(digits + sizeof digits - p);
        if (write(fd, p, length) != static_cast<ssize_t>(length)) {
            _exit(125);
        }
        close(fd);
    }
}

int countedMain(int argc, char** argv, char** envp) {
    failing = setting("XMLLEX_FAIL_ALLOCATION");
    const char* countFile = std::getenv("XMLLEX_COUNT_ALLOCATIONS");
    counting = true;
    const int status = realMain(argc, argv, envp);
    counting = false;
    if (countFile != nullptr) {
        writeNumber(countFile, allocations.load());
    }
    return status;
}

}  // namespace

// The C library's own parameter names are reserved ones, which these cannot take.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" void* malloc(std::size_t size) { return failsNow() ? nullptr : __libc_malloc(size); }

extern "C" void* calloc(std::size_t count, std::size_t size) {
    return failsNow() ? nullptr : __libc_calloc(count, size);
}

extern "C" void* realloc(void* pOld, std::size_t size) {
    return failsNow() ? nullptr : __libc_realloc(pOld, size);
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return failsNow() ? nullptr : __libc_memalign(alignment, size);
}

extern "C" int posix_memalign(void** pResult, std::size_t alignment, std::size_t size) {
    if (failsNow()) {
        return ENOMEM;
    }
    void* const p = __libc_memalign(alignment, size);
    if (p == nullptr) {
        return ENOMEM;
    }
    *pResult = p;
    return 0;
}

// NOLINTEND(readability-inconsistent-declaration-parameter-name)

// The program's start: its main is run through countedMain.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the C library's name
extern "C" int __libc_start_main(Main main, int argc, char** argv, void (*init)(), void (*fini)(),
                                 void (*rtldFini)(), void* stackEnd) {
    using Start = int (*)(Main, int, char**, void (*)(), void (*)(), void (*)(), void*);
    const auto realStart = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "__libc_start_main"));
    realMain = main;
    return realStart(countedMain, argc, argv, init, fini, rtldFini, stackEnd);
}
