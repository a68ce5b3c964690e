/*
 * Answers each request for a range of a document with a byte count and a failure flag. A file or a
 * document in memory is read directly by the calling worker, whereas a stream has one thread
 * filling a ring of blocks that workers copy from. mutex_ guards the counters and flags those two
 * sides share, and changed_ wakes whichever is waiting. start has to succeed before a stream is
 * read, or readAt waits for blocks nobody fills.
 */
#include "byte_sources.hpp"

#include "platform.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

Bytes FileSource::readAt(std::uint64_t offset, char* out, std::size_t count) {
    Bytes bytes;
    bytes.size = platform::readAt(pFile_, start_ + offset, out, count, bytes.failed);
    return bytes;
}

StreamSource::StreamSource(std::FILE* pFile, std::size_t blockSize, std::size_t blocks)
    : StreamSource(
          [pFile](char* out, std::size_t count) {
              Bytes bytes;
              bytes.size = std::fread(out, 1, count, pFile);
              // fread comes up short at the end as well as on an error; ferror tells them apart.
              bytes.failed = bytes.size < count && std::ferror(pFile) != 0;
              return bytes;
          },
          blockSize, blocks) {}

StreamSource::StreamSource(BlockReader read, std::size_t blockSize, std::size_t blocks)
    : read_(std::move(read)), blockSize_(blockSize) {
    ring_.reserve(blocks);
    for (std::size_t k = 0; k < blocks; ++k) {
        ring_.emplace_back(0, blockSize);
    }
}

StreamSource::~StreamSource() {
    {
        // Set under the lock, so that the reading thread can't miss it between testing its
        // condition and going to sleep.
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

bool StreamSource::start() {
    try {
        thread_ = std::thread([this] { readBlocks(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void StreamSource::readBlocks() {
    std::unique_lock lock(mutex_);
    while (true) {
        // A slot is reused only once its block lies below low_. With 4 slots, low_ 3 and filled_
        // 7, block 7 would overwrite block 3, so the thread waits.
        changed_.wait(lock,
                      [this] { return stopping_ || (reading_ && filled_ - low_ < ring_.size()); });
        if (stopping_) {
            return;
        }
        char* const block = ring_[filled_ % ring_.size()].reads;
        // Reading unlocked lets workers copy earlier blocks while the stream is slow.
        lock.unlock();
        // a short read is the end (or an error): a terminal would be asked once more
        const Bytes read = read_(block, blockSize_);
        const std::size_t got = read.size;
        const bool failed = read.failed;
        lock.lock();
        if (got < blockSize_ || failed) {
            ended_ = true;
            failed_ = failed;
            // Computed before filled_ moves on: three full blocks of 100 bytes, then 40, end at
            // 340.
            endOffset_ = filled_ * blockSize_ + got;
        }
        ++filled_;
        changed_.notify_all();
        if (ended_) {
            return;
        }
    }
}

Bytes StreamSource::readAt(std::uint64_t offset, char* out, std::size_t count) {
    Bytes bytes;
    std::unique_lock lock(mutex_);
    if (!reading_) {
        reading_ = true;
        changed_.notify_all();
    }
    while (bytes.size < count) {
        const std::uint64_t at = offset + bytes.size;
        const std::uint64_t block = at / blockSize_;
        changed_.wait(lock, [&] { return ended_ || filled_ > block; });
        if (ended_ && at >= endOffset_) {
            bytes.failed = failed_;
            break;
        }
        const std::size_t within = at % blockSize_;
        // The last block counts only up to the stream's end, as the rest of its slot holds nothing
        // read for it.
        const std::uint64_t blockEnd =
            ended_ ? std::min((block + 1) * blockSize_, endOffset_) : (block + 1) * blockSize_;
        const std::size_t step = std::min<std::uint64_t>(count - bytes.size, blockEnd - at);
        std::memcpy(out + bytes.size, ring_[block % ring_.size()].reads + within, step);
        bytes.size += step;
    }
    return bytes;
}

void StreamSource::readBefore(std::uint64_t piece) {
    {
        const std::lock_guard lock(mutex_);
        // The maximum keeps low_ from going back when a smaller piece reports late.
        low_ = std::max(low_, piece);  // piece k reads its own block and the next
    }
    changed_.notify_all();
}

Bytes MemorySource::readAt(std::uint64_t offset, char* out, std::size_t count) {
    Bytes bytes;
    // once, the fault is that of the one byte: a read that asks for it
    const bool failing =
        offset + count > failsAt_ && (!once_ || (offset <= failsAt_ && !failed_.exchange(true)));
    const std::uint64_t end =
        std::min<std::uint64_t>(bytes_.size(), failing ? failsAt_ : UINT64_MAX);
    if (offset < end) {
        bytes.size = std::min<std::uint64_t>(count, end - offset);
        std::memcpy(out, bytes_.data() + offset, bytes.size);
    }
    // With 10 bytes and failsAt_ 4, reading 5 from offset 2 gives 2 bytes and fails; with failsAt_
    // 20, running past byte 10 is a plain end.
    bytes.failed = failing && bytes.size < count && offset + bytes.size >= failsAt_;
    return bytes;
}
