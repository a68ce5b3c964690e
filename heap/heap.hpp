// The program's heap, behind the global operator new and delete.
//
// A run makes millions of small blocks (a record and, for a longer lexeme, its text) and
// frees them only at the end. They are cut from one reserved range of address space,
// without a header each: each 64 KiB page of it holds blocks of one size (up to 16 KiB), a
// freed block goes on a list of its size for the next request of that size, and the range
// asks the kernel for huge pages, so that touching hundreds of megabytes costs a fault per
// 2 MiB rather than per 4 KiB. Larger blocks come from malloc; those of some megabytes (the
// document text, the record list) ask for huge pages too. Where the range cannot be
// reserved (an address-space limit below 64 GiB, strict overcommit), every block comes from
// malloc. Each thread keeps its own lists; what a thread holds when it ends stays unused,
// which costs nothing in this program of one thread.
#pragma once

#include <cstddef>

namespace heap {

// The largest block cut from the reserved range; a larger one comes from malloc.
inline constexpr std::size_t largestSmallBlock = 16384;

// `size` bytes aligned for any object of that size, or nullptr when there is no memory.
void* allocate(std::size_t size) noexcept;

// Takes back a block from `allocate`, from any thread; nullptr is ignored.
void release(void* pBlock) noexcept;

}  // namespace heap
