// The progress line: when it shows, what it says, and that it is erased.
#include "progress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

// What the calls write on standard error.
template <typename Calls>
std::string writtenBy(Calls calls) {
    testing::internal::CaptureStderr();
    calls();
    return testing::internal::GetCapturedStderr();
}

// The line as it is written over the one before: padded to 40 columns.
std::string shown(const std::string& text) {
    return "\r" + text + std::string(40 - text.size(), ' ');
}

TEST(Progress, ShowsAfterASecondAtMostTenTimesASecond) {
    ProgressLine line;
    line.on = true;
    const auto start = line.started;
    EXPECT_EQ(writtenBy([&] { showProgress(line, 100, 0, start + 999ms); }), "");
    EXPECT_EQ(writtenBy([&] { showProgress(line, 3 << 20, 12 << 20, start + 2s); }),
              shown("3.0 MiB read, 25%, 1.5 MiB/s"));
    EXPECT_EQ(writtenBy([&] { showProgress(line, 4 << 20, 12 << 20, start + 2050ms); }), "");
    EXPECT_EQ(writtenBy([&] { showProgress(line, 1536, 0, start + 2100ms); }),
              shown("1.5 KiB read, 731 B/s"));
    EXPECT_EQ(writtenBy([&] { eraseProgress(line); }), "\r" + std::string(40, ' ') + "\r");
    EXPECT_EQ(writtenBy([&] { eraseProgress(line); }), "");
}

TEST(Progress, NeverShowsWhenOff) {
    ProgressLine line;
    EXPECT_EQ(writtenBy([&] {
                  showProgress(line, 1 << 30, 0, line.started + 1h);
                  eraseProgress(line);
              }),
              "");
}

}  // namespace
