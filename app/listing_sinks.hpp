// Where the pipeline writes the listing: a stream buffer, in order, or a regular file, at
// each piece's offset in any order.
#pragma once

#include "pipeline.hpp"

#include <cstdio>
#include <streambuf>

class StreamSink : public ListingSink {
public:
    explicit StreamSink(std::streambuf& out) : out_(out) {}
    bool positioned() const override { return false; }
    bool write(std::uint64_t offset, const char* bytes, std::size_t count) override;

private:
    std::streambuf& out_;
};

// The listing written with positioned writes from `start` on; never through a mapping,
// which would turn a full disk into SIGBUS.
class FileSink : public ListingSink {
public:
    FileSink(std::FILE* pFile, std::uint64_t start) : pFile_(pFile), start_(start) {}
    bool positioned() const override { return true; }
    bool write(std::uint64_t offset, const char* bytes, std::size_t count) override;

private:
    std::FILE* pFile_;
    std::uint64_t start_;
};
