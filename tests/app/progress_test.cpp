// The progress line: when it shows, what it says, and that it is erased.
#include "progress.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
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

// The unit changes where the number would reach 1024: 1024 bytes are 1.0 KiB, and 1 MiB
// less a byte, 1023.999 KiB, is 1.0 MiB rather than 1024.0 KiB.
TEST(Progress, ChangesTheUnitAt1024) {
    const struct {
        std::uint64_t bytes;
        const char* shownAs;
    } rows[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KiB"},
        {1025, "1.0 KiB"},
        {1048575, "1.0 MiB"},
        {1048576, "1.0 MiB"},
        {1048576 * 1023 + 1048576 / 2, "1023.5 MiB"},
        {std::uint64_t{1} << 30, "1.0 GiB"},
        {std::uint64_t{1} << 60, "1.0 EiB"},
        {std::uint64_t{1} << 62, "4.0 EiB"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        ProgressLine line;
        line.on = true;
        // in one second: the rate is the amount
        EXPECT_EQ(writtenBy([&] { showProgress(line, row.bytes, 0, line.started + 1s); }),
                  shown(std::string(row.shownAs) + " read, " + row.shownAs + "/s"));
    }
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
