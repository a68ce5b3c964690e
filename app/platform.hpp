// What the program needs from the operating system, behind one small interface.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

struct FileFacts {
    bool isDirectory = false;
    bool hasSize = false;    // a regular file; pipes and devices such as /dev/zero have none
    std::uint64_t size = 0;  // the bytes from where the stream stands to the end
    // A file whose pieces can be read at their offsets (a regular file here), and the
    // offset where the stream stands.
    bool readableAt = false;
    std::uint64_t start = 0;
    // Which file it is, for a regular file: the same two numbers are the same file.
    bool hasIdentity = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// Reads up to `count` bytes at `offset` without moving the stream: the bytes read, fewer
// only at the end or before an error, which sets `failed`. Only for a file that is
// readableAt.
std::size_t readAt(std::FILE* pFile, std::uint64_t offset, char* out, std::size_t count,
                   bool& failed);

// Moves a file that is readableAt to `offset`, as reading up to there would have left it.
void readFrom(std::FILE* pFile, std::uint64_t offset);

// Where the listing may be written at offsets, in any order: a regular file that is not
// open to append. Sets `offset` to where the stream stands.
bool writableAt(std::FILE* pFile, std::uint64_t& offset);

// Writes up to `count` bytes at `offset`: the bytes written, -1 on an error.
long long writeAt(std::FILE* pFile, std::uint64_t offset, const char* bytes, std::size_t count);

// Moves the stream to `offset`, after a listing written at offsets; with `cut`, the file
// ends there too, as after a write that failed.
bool moveTo(std::FILE* pFile, std::uint64_t offset, bool cut);

// What an open file is, as far as reading it is concerned.
FileFacts describeFile(std::FILE* pFile);

// The same for the file a name names, without opening it for writing; nothing is known
// when there is none.
FileFacts describePath(const char* name);

// Whether both are the same regular file.
bool isSameFile(const FileFacts& a, const FileFacts& b);

// Whether the stream is a terminal (a console on Windows).
bool isTerminal(std::FILE* pFile);

// The CPUs the program may run on: those of its affinity mask, capped by the CPU quota of
// its cgroup where there is one; at least 1.
unsigned coresAllowed();

// Makes a stream that is open in text mode deliver its bytes unchanged.
void readBinary(std::FILE* pFile);

// Keeps the console open until the user presses a key. Never waits without a terminal
// for both standard input and standard output.
void pauseConsole();

}  // namespace platform
