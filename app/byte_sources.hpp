// The documents the pipeline pulls its pieces from: a regular file, read at the pieces'
// offsets by the workers themselves, and a stream (a pipe, a terminal), which one thread
// only reads into blocks that the workers then read from.
#pragma once

#include "pipeline.hpp"
#include "read_room.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

// A regular file from `start` on: every worker reads its own pieces with positioned reads.
class FileSource : public ByteSource {
public:
    FileSource(std::FILE* pFile, std::uint64_t start) : pFile_(pFile), start_(start) {}
    Bytes readAt(std::uint64_t offset, char* out, std::size_t count) override;

private:
    std::FILE* pFile_;
    std::uint64_t start_;
};

// A stream, read in blocks of the piece size by a thread of its own into a ring of
// `blocks` of them; a block goes once the pieces that read it have. The thread reads
// nothing before the first piece asks.
class StreamSource : public ByteSource {
public:
    // Reads up to `count` bytes into `out`: fewer only at the end or before an error.
    using BlockReader = std::function<Bytes(char* out, std::size_t count)>;

    StreamSource(std::FILE* pFile, std::size_t blockSize, std::size_t blocks);
    // The stream as `read` gives it (a decompressed one), called by the reading thread only.
    StreamSource(BlockReader read, std::size_t blockSize, std::size_t blocks);
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
    ~StreamSource() override;

    // Starts the reading thread; false when the system gives none.
    bool start();

    Bytes readAt(std::uint64_t offset, char* out, std::size_t count) override;
    void readBefore(std::uint64_t piece) override;

private:
    void readBlocks();

    BlockReader read_;
    const std::size_t blockSize_;
    std::vector<ReadRoom> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::uint64_t low_ = 0;     // the first block still needed
    std::uint64_t filled_ = 0;  // the blocks read
    bool ended_ = false;        // the stream ended, or failed, in block `filled_ - 1`
    bool failed_ = false;
    std::uint64_t endOffset_ = 0;  // of the stream's end, once ended_
    bool reading_ = false;  // a piece has asked for bytes: till then, the stream is left unread
    bool stopping_ = false;
    std::thread thread_;
};

// A document held in memory, for tests: a read that reaches `failsAt`, if that is within,
// fails there; with `once`, only the first read that asks for that byte does, as a bad
// sector read again may give its bytes.
class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes, std::uint64_t failsAt = UINT64_MAX,
                          bool once = false)
        : bytes_(bytes), failsAt_(failsAt), once_(once) {}
    Bytes readAt(std::uint64_t offset, char* out, std::size_t count) override;

private:
    std::string_view bytes_;
    std::uint64_t failsAt_;
    bool once_;
    std::atomic<bool> failed_{false};
};
