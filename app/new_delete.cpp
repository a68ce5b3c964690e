// The global operator new and delete of the program, on mimalloc. mimalloc's own operator
// new aborts when memory runs out, whatever the new handler; these throw std::bad_alloc, so
// that the program can say "Not enough memory!". The array and nothrow forms are here too,
// so that every form meets the same allocator; the aligned forms keep the standard
// library's own, which pair with each other.
#include <mimalloc.h>
#include <new>

namespace {

void* allocateOrThrow(std::size_t size) {
    for (;;) {
        if (void* pBlock = mi_malloc(size)) {
            return pBlock;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void* allocateOrNull(std::size_t size) noexcept {
    try {
        return allocateOrThrow(size);
    } catch (...) {
        return nullptr;
    }
}

// Set before main, while mimalloc has taken next to nothing from the system. A run makes
// millions of small blocks, touches hundreds of megabytes and frees it all just before it
// ends: memory in 2 MiB pages costs a fault per 2 MiB rather than per 4 KiB, and handing
// freed pages back to the system would be work for nothing.
const bool configured = [] {
    mi_option_enable(mi_option_large_os_pages);
    mi_option_disable(mi_option_allow_decommit);
    return true;
}();

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
    return allocateOrNull(size);
}

void operator delete(void* pBlock) noexcept { mi_free(pBlock); }
void operator delete[](void* pBlock) noexcept { mi_free(pBlock); }
void operator delete(void* pBlock, std::size_t /*size*/) noexcept { mi_free(pBlock); }
void operator delete[](void* pBlock, std::size_t /*size*/) noexcept { mi_free(pBlock); }
void operator delete(void* pBlock, const std::nothrow_t& /*unused*/) noexcept { mi_free(pBlock); }
void operator delete[](void* pBlock, const std::nothrow_t& /*unused*/) noexcept { mi_free(pBlock); }
