// Standard output through one large buffer that is flushed only when asked.
#pragma once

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
