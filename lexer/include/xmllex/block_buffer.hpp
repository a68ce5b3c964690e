// A stream buffer that gathers what is written in blocks of memory and hands each one on
// when it is full: the record writers make their records straight in its block. A subclass
// only says, each time, what becomes of the bytes written and where the next block is.
#pragma once

#include <array>
#include <cstddef>
#include <limits>
#include <span>
#include <streambuf>
#include <string>

namespace xmllex {

class BlockBuffer : public std::streambuf {
public:
    BlockBuffer(const BlockBuffer&) = delete;
    BlockBuffer& operator=(const BlockBuffer&) = delete;
    ~BlockBuffer() override = default;

    // Hands on what the block holds; false once the bytes could not be taken, after which
    // every write fails.
    bool handOn();

protected:
    // A write of `direct` bytes or more is handed on as it is, after what the block holds,
    // rather than copied into a block first.
    explicit BlockBuffer(std::size_t direct = std::numeric_limits<std::size_t>::max())
        : direct_(direct) {}

    // Takes the bytes written, those of the last block it gave (none before the first) or of
    // one direct write, and gives the block where the next bytes go (less than 2 GiB); an
    // empty one when the bytes could not be taken. It may throw, which the write passes on.
    virtual std::span<char> nextBlock(std::span<const char> written) = 0;

    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* s, std::streamsize count) override;
    int sync() override;

private:
    bool takeNext(std::span<const char> written);

    std::size_t direct_;
    bool failed_ = false;
};

// Appends what is written to a string, in blocks of a few KiB. (std::stringbuf would bring
// the whole of the string streams into a program, and their weight into every start.)
class StringBuffer : public BlockBuffer {
public:
    explicit StringBuffer(std::string& text) : text_(text) {}
    ~StringBuffer() override { handOn(); }

protected:
    std::span<char> nextBlock(std::span<const char> written) override;

private:
    std::string& text_;
    std::array<char, 4096> block_;
};

}  // namespace xmllex
