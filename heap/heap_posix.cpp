// The program's heap on POSIX systems: small blocks from one reserved range, the rest from
// malloc.
#include "heap.hpp"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace heap {

namespace {

// Block sizes: every multiple of 8 bytes up to 256, then four sizes to each doubling (320,
// 384, 448, 512, 640 ...) up to `largestSmallBlock`, so that no block wastes more than a
// fifth of itself. Class 0 is not used.
constexpr std::size_t granule = 8;
constexpr std::size_t finelySized = 256;
constexpr std::size_t sizeClasses =
    finelySized / granule + 1 + 4 * (std::bit_width(largestSmallBlock / finelySized) - 1);

constexpr std::size_t sizeClassOf(std::size_t size) {
    if (size <= finelySized) {
        return size == 0 ? 1 : (size + granule - 1) / granule;
    }
    // size - 1 has its highest bit at shift + 2: the two bits below it pick the quarter
    const std::size_t shift = static_cast<std::size_t>(std::bit_width(size - 1)) - 3;
    return finelySized / granule + 4 * (shift - 6) + ((size - 1) >> shift) - 3;
}

constexpr std::array<std::size_t, sizeClasses> blockSizes = [] {
    std::array<std::size_t, sizeClasses> sizes{};
    for (std::size_t size = 1; size <= largestSmallBlock; ++size) {
        sizes[sizeClassOf(size)] = size;  // the largest size of the class is its block size
    }
    return sizes;
}();

static_assert(blockSizes[sizeClasses - 1] == largestSmallBlock && blockSizes[33] == 320 &&
              blockSizes[36] == 512 && blockSizes[37] == 640);

constexpr std::size_t pageSize = std::size_t{1} << 16;  // all blocks of a page share a size
constexpr std::size_t hugePageSize = std::size_t{1} << 21;
// 64 GiB of address space (64 MiB on a 32-bit system), not memory: a page is backed by
// memory once a block of it is first written.
constexpr std::size_t reservedSize = std::size_t{1} << (sizeof(void*) >= 8 ? 36 : 26);
// The range begins with a table of the size class of each of its pages.
constexpr std::size_t tableSize = (reservedSize / pageSize + pageSize - 1) & ~(pageSize - 1);
// Blocks from malloc at least this large are backed by huge pages too.
constexpr std::size_t hugeBlock = std::size_t{4} << 20;

#ifdef MAP_NORESERVE
constexpr int noReserve = MAP_NORESERVE;
#else
constexpr int noReserve = 0;  // the reservation may then fail, and malloc serves every block
#endif

void askForHugePages([[maybe_unused]] void* pStart, [[maybe_unused]] std::size_t size) {
#ifdef MADV_HUGEPAGE
    static_cast<void>(madvise(pStart, size, MADV_HUGEPAGE));
#endif
}

// Where the range lies, for `release`: both stay 0 when it cannot be reserved.
std::atomic<char*> pRangeStart{nullptr};
std::atomic<std::size_t> rangeSize{0};

// The reserved range, whose pages go out in order to whichever thread needs one.
struct Range {
    Range() {
        void* pStart = mmap(nullptr, reservedSize, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS | noReserve, -1, 0);
        if (pStart == MAP_FAILED) {
            return;
        }
        askForHugePages(pStart, reservedSize);
        pBase = static_cast<char*>(pStart);
        pEnd = pBase + reservedSize;
        pNextPage.store(pBase + tableSize);
        pRangeStart.store(pBase);
        rangeSize.store(reservedSize);
    }

    char* pBase = nullptr;  // nullptr: nothing could be reserved
    char* pEnd = nullptr;
    std::atomic<char*> pNextPage{nullptr};
};

// A thread's own free lists and, for each size class, the rest of its current page. A
// block freed by another thread joins that thread's list. Zero-initialised, so it needs no
// construction and works from the program's first allocation on.
struct ThreadCache {
    std::array<void*, sizeClasses> pFree;  // each free block holds the next one
    std::array<char*, sizeClasses> pNext;
    std::array<char*, sizeClasses> pPageEnd;
};

thread_local ThreadCache cache;

// Gives the thread a fresh page for class k; false when the range is missing or used up.
bool takePage(std::size_t k) {
    static Range range;
    // once the range is used up, the counter stays near its end
    if (range.pBase == nullptr || range.pNextPage.load(std::memory_order_relaxed) >= range.pEnd) {
        return false;
    }
    char* pPage = range.pNextPage.fetch_add(pageSize, std::memory_order_relaxed);
    if (pPage >= range.pEnd) {
        return false;
    }
    auto* pClasses = reinterpret_cast<std::uint8_t*>(range.pBase);
    pClasses[static_cast<std::size_t>(pPage - range.pBase) / pageSize] =
        static_cast<std::uint8_t>(k);
    const std::size_t blockSize = blockSizes[k];
    cache.pNext[k] = pPage;
    cache.pPageEnd[k] = pPage + pageSize / blockSize * blockSize;
    return true;
}

void* allocateLarge(std::size_t size) {
    void* pBlock = std::malloc(size);
    if (pBlock != nullptr && size >= hugeBlock) {
        // the whole huge pages inside the block
        const auto address = reinterpret_cast<std::uintptr_t>(pBlock);
        const std::size_t head = (hugePageSize - address % hugePageSize) % hugePageSize;
        const std::size_t tail = (address + size) % hugePageSize;
        if (head + tail < size) {
            askForHugePages(static_cast<char*>(pBlock) + head, size - head - tail);
        }
    }
    return pBlock;
}

}  // namespace

void* allocate(std::size_t size) noexcept {
    if (size > largestSmallBlock) {
        return allocateLarge(size);
    }
    const std::size_t k = sizeClassOf(size);
    if (void* pBlock = cache.pFree[k]) {
        cache.pFree[k] = *static_cast<void**>(pBlock);
        return pBlock;
    }
    const std::size_t blockSize = blockSizes[k];
    if (cache.pPageEnd[k] - cache.pNext[k] < static_cast<std::ptrdiff_t>(blockSize) &&
        !takePage(k)) {
        return std::malloc(blockSize);  // never 0 bytes, so never nullptr on success
    }
    char* pBlock = cache.pNext[k];
    cache.pNext[k] += blockSize;
    return pBlock;
}

void release(void* pBlock) noexcept {
    const char* pStart = pRangeStart.load(std::memory_order_relaxed);
    const std::uintptr_t offset =
        reinterpret_cast<std::uintptr_t>(pBlock) - reinterpret_cast<std::uintptr_t>(pStart);
    if (offset >= rangeSize.load(std::memory_order_relaxed)) {
        std::free(pBlock);  // from malloc, or nullptr
        return;
    }
    const std::size_t k = reinterpret_cast<const std::uint8_t*>(pStart)[offset / pageSize];
    *static_cast<void**>(pBlock) = cache.pFree[k];
    cache.pFree[k] = pBlock;
}

}  // namespace heap
