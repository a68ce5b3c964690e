// The program's heap: every block aligned, writable in full, apart from every other live
// block, and reused once released, from any thread.
#include "heap.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// The alignment an object of `size` bytes can need: the largest power of two dividing its
// size, up to that of max_align_t.
std::size_t neededAlignment(std::size_t size) {
    return size == 0 ? 1 : std::min(std::size_t{alignof(std::max_align_t)}, size & (~size + 1));
}

struct Block {
    unsigned char* pBytes;
    std::size_t size;
    unsigned char mark;
};

Block take(std::size_t size, unsigned char mark) {
    auto* pBytes = static_cast<unsigned char*>(heap::allocate(size));
    if (pBytes != nullptr) {
        std::memset(pBytes, mark, size);
    }
    return {pBytes, size, mark};
}

// Whether the block still holds its mark in every byte: another block written over it
// would show here.
bool intact(const Block& block) {
    return std::all_of(block.pBytes, block.pBytes + block.size,
                       [&](unsigned char byte) { return byte == block.mark; });
}

class HeapBlock : public testing::TestWithParam<std::size_t> {};

TEST_P(HeapBlock, IsAlignedWritableAndApart) {
    const std::size_t size = GetParam();
    std::vector<Block> blocks;
    for (unsigned char mark = 1; mark <= 3; ++mark) {
        blocks.push_back(take(size, mark));
        ASSERT_NE(blocks.back().pBytes, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks.back().pBytes) % neededAlignment(size),
                  0U);
    }
    for (const Block& block : blocks) {
        EXPECT_TRUE(intact(block));
        heap::release(block.pBytes);
    }
}

// Each edge of a size class, the last small size and the first malloc serves, and a block
// large enough to be backed by huge pages.
INSTANTIATE_TEST_SUITE_P(Sizes, HeapBlock,
                         testing::Values(0, 1, 7, 8, 9, 16, 17, 24, 48, 56, 57, 255, 256, 257, 320,
                                         321, 512, 513, 4095, 8194, 16383, heap::largestSmallBlock,
                                         heap::largestSmallBlock + 1, std::size_t{5} << 20));

TEST(Heap, IgnoresNull) { heap::release(nullptr); }

TEST(Heap, KeepsManyMixedBlocksApartAcrossReuse) {
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> sizes(1, heap::largestSmallBlock + 4000);
    std::vector<Block> blocks;
    blocks.reserve(20000);
    for (int i = 0; i < 20000; ++i) {
        blocks.push_back(
            take(sizes(random) % (i % 4 == 0 ? sizes.max() : 300), static_cast<unsigned char>(i)));
    }
    // release every other block, then fill the gaps with blocks of other sizes
    for (std::size_t i = 0; i < blocks.size(); i += 2) {
        heap::release(blocks[i].pBytes);
        blocks[i] = take(sizes(random) % 300, static_cast<unsigned char>(~i));
    }
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(intact(blocks[i]));
    }
    for (const Block& block : blocks) {
        heap::release(block.pBytes);
    }
}

TEST(Heap, ReusesReleasedBlocksOfTheSameSize) {
    std::vector<void*> first;
    first.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        first.push_back(heap::allocate(56));
    }
    for (void* pBlock : first) {
        heap::release(pBlock);
    }
    std::vector<void*> second;
    second.reserve(5000);
    for (int i = 0; i < 5000; ++i) {
        second.push_back(heap::allocate(50));  // the same size class as 56
    }
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, second);  // no block lost, none taken anew
    for (void* pBlock : second) {
        heap::release(pBlock);
    }
}

TEST(Heap, ServesThreadsAtOnceAndTakesBlocksBackFromAnyOfThem) {
    constexpr int threadCount = 4;
    std::vector<std::vector<Block>> made(threadCount);
    std::vector<std::thread> threads;
    threads.reserve(threadCount);
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &made] {
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 20000; ++i) {
                made[t].push_back(take(1 + random() % 600, static_cast<unsigned char>(t + 1)));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    threads.clear();
    // each thread checks and releases the blocks of the next one
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t, &made] {
            for (const Block& block : made[(t + 1) % threadCount]) {
                EXPECT_TRUE(intact(block));
                heap::release(block.pBytes);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

}  // namespace
