// The global operator new and delete of the program, on its own heap. The array and
// nothrow forms are here too, so that every form meets the same heap; the aligned forms
// keep the standard library's own, which pair with each other.
#include "heap.hpp"

#include <new>

namespace {

void* allocateOrThrow(std::size_t size) {
    for (;;) {
        if (void* pBlock = heap::allocate(size)) {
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

}  // namespace

void* operator new(std::size_t size) { return allocateOrThrow(size); }
void* operator new[](std::size_t size) { return allocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
    return allocateOrNull(size);
}
void* operator new[](std::size_t size, const std::nothrow_t& /*unused*/) noexcept {
    return allocateOrNull(size);
}

void operator delete(void* pBlock) noexcept { heap::release(pBlock); }
void operator delete[](void* pBlock) noexcept { heap::release(pBlock); }
void operator delete(void* pBlock, std::size_t /*size*/) noexcept { heap::release(pBlock); }
void operator delete[](void* pBlock, std::size_t /*size*/) noexcept { heap::release(pBlock); }
void operator delete(void* pBlock, const std::nothrow_t& /*unused*/) noexcept {
    heap::release(pBlock);
}
void operator delete[](void* pBlock, const std::nothrow_t& /*unused*/) noexcept {
    heap::release(pBlock);
}
