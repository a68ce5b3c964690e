// What the program needs from the operating system, behind one small interface.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

struct FileFacts {
    bool isDirectory = false;
    bool hasSize = false;    // a regular file; pipes and devices such as /dev/zero have none
    std::uint64_t size = 0;  // the bytes from where the stream stands to the end
    // Which file it is, for a regular file: the same two numbers are the same file.
    bool hasIdentity = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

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
