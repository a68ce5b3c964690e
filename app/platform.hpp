// What the program needs from the operating system, behind one small interface.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

struct FileFacts {
    bool isDirectory = false;
    bool hasSize = false;    // a regular file; pipes and devices such as /dev/zero have none
    std::uint64_t size = 0;  // the bytes from where the stream stands to the end
};

// What an open file is, as far as reading it is concerned.
FileFacts describeFile(std::FILE* pFile);

// Makes a stream that is open in text mode deliver its bytes unchanged.
void readBinary(std::FILE* pFile);

// Keeps the console open until the user presses a key. Never waits without a terminal
// for both standard input and standard output.
void pauseConsole();

}  // namespace platform
