// The memory the program's reads go into, starting on a cache line: the kernel fills such a
// destination several times as fast as one that does not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Room for reads of up to `size` bytes, with `before` bytes of room in front of them: the
// text is written one place earlier than the bytes it is made of.
struct ReadRoom {
    static constexpr std::size_t alignment = 64;

    ReadRoom(std::size_t before, std::size_t size)
        : memory(std::make_unique_for_overwrite<char[]>(before + size + alignment)) {
        const auto first = reinterpret_cast<std::uintptr_t>(memory.get() + before);
        reads = memory.get() + before + (alignment - first % alignment) % alignment;
    }

    std::unique_ptr<char[]> memory;
    char* reads = nullptr;  // where reads start, on a multiple of `alignment`
};
