// Standard output through one large buffer that is flushed only when asked.
#pragma once

#include "command_line.hpp"
#include "record_writer.hpp"

#include <cstdio>
#include <memory>
#include <streambuf>

// A stream buffer over a C stream that hands it large blocks. A failed write makes every
// later one fail too, so the stream that uses it turns bad and stays bad.
class BlockOutput : public std::streambuf {
public:
    explicit BlockOutput(std::FILE* pFile);
    BlockOutput(const BlockOutput&) = delete;
    BlockOutput& operator=(const BlockOutput&) = delete;
    ~BlockOutput() override;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* s, std::streamsize count) override;
    int sync() override;

private:
    bool drain();

    std::FILE* pFile_;
    std::unique_ptr<char[]> buffer_;  // uninitialised: only what is written is touched
    bool failed_ = false;
};

// The record writer of a format. Every writer of records, the one after another and any
// other, asks here, so that all write a format alike.
RecordWriter recordWriterFor(Format format);
