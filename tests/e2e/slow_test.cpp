// Runs that take many seconds and gigabytes: left out of the everyday tests, run by CI.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// What the kernel says it could still hand out, in bytes; 0 when it does not say.
std::uint64_t availableMemory() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    std::uint64_t kibibytes = 0;
    std::string unit;
    while (meminfo >> key >> kibibytes >> unit) {
        if (key == "MemAvailable:") {
            return kibibytes * 1024;
        }
    }
    return 0;
}

// A file without size or end, with no memory limit: the text of 2^31 characters takes
// 4 GiB, more while it grows, and the program must stop there.
TEST(EndlessFile, StopsAtTheTextLimit) {
    if (availableMemory() < (std::uint64_t{7} << 30)) {
        GTEST_SKIP() << "needs 7 GiB of free memory";
    }
    const TempDir dir;
    std::filesystem::create_symlink("/dev/zero", dir.path / "test.xml");
    RunOptions options;
    options.timeoutSeconds = 240;
    const RunResult run = runProgram(dir.path, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err == "File test.xml is too large!\n\n" || run.err == "Not enough memory!\n\n")
        << run.err;
    EXPECT_EQ(run.status, 1);
}

// A sparse file whose text is exactly as long as the record's 32-bit numbers allow: it is
// listed, not refused. Zeros, which no rule collects, and at its end a tag whose record
// carries the largest numbers a text of that length gives.
struct LimitRow {
    const char* name;
    std::string head;         // the file's first bytes; zeros follow up to "<a>"
    std::uintmax_t fileSize;  // with the final line feed the reader adds
    std::string listing;
};

void PrintTo(const LimitRow& row, std::ostream* out) { *out << row.name; }

class TextAtTheLimit : public testing::TestWithParam<LimitRow> {};

TEST_P(TextAtTheLimit, IsListed) {
    if (availableMemory() < (std::uint64_t{7} << 30)) {
        GTEST_SKIP() << "needs 7 GiB of free memory";
    }
    const LimitRow& row = GetParam();
    const TempDir dir;
    const std::filesystem::path file = dir.write("test.xml", row.head);
    std::filesystem::resize_file(file, row.fileSize);
    {
        std::fstream tail(file, std::ios::in | std::ios::out | std::ios::binary);
        tail.seekp(static_cast<std::streamoff>(row.fileSize - 3));
        tail << "<a>";
        ASSERT_TRUE(tail.flush());
    }
    RunOptions options;
    options.timeoutSeconds = 240;
    const RunResult run = runProgram(dir.path, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, row.listing);
}

constexpr std::uintmax_t longestText = 0x7FFFFFFF;  // 2^31 - 1 characters

INSTANTIATE_TEST_SUITE_P(
    Slow, TextAtTheLimit,
    testing::Values(
        // the reader's line feed makes the text 2^31 - 1 characters long: the tokenizer's
        // limit, met exactly
        LimitRow{"TokenizerTakesTheLongestText", "", longestText - 1,
                 record("a", "open tag", longestText - 2, 0, longestText - 2)},
        // 2^31 - 1 bytes, less one for the CR LF, plus the final line feed: the reader's
        // limit, met exactly
        LimitRow{"ReaderTakesTheLongestFileWithOneCrLf", "\r\n", longestText,
                 record("a", "open tag", longestText - 2, 1, longestText - 2)}),
    [](const testing::TestParamInfo<LimitRow>& info) { return info.param.name; });

}  // namespace
