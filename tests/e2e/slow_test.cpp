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

}  // namespace
