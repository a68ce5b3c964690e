// How far a long run has read, on one line of standard error.
#pragma once

#include <chrono>
#include <cstdint>

// One line, "1.2 GiB read, 45%, 310 MiB/s", written over itself at most ten times a
// second from the first second on, and erased at the end. It is only ever written when it
// is on.
struct ProgressLine {
    bool on = false;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point shown{};  // when it was last written
    bool visible = false;
    std::uint64_t before = 0;  // read in the documents before this one
};

// Shows `read` bytes so far, of the `size` of a file (0 when unknown), when it is time.
void showProgress(ProgressLine& line, std::uint64_t read, std::uint64_t size,
                  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

// Erases the line, when it is shown, so that a message or the prompt starts a clean line.
void eraseProgress(ProgressLine& line);
