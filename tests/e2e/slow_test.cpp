// Runs that take many seconds and gigabytes: left out of the everyday tests, run by CI.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include "bench/generator.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A document without end whose one lexeme grows without end: the records before it are
// listed, then memory runs out, with one job or with one a core.
TEST(EndlessDocument, EndsWhenItsLexemeOutgrowsMemory) {
#ifdef XMLLEX_SANITIZED
    GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
#else
    if (windowsProgram()) {
        GTEST_SKIP() << "Wine itself needs more address space than the limit leaves";
    }
    for (const char* jobs : {"1", "0"}) {
        SCOPED_TRACE(std::string("--jobs=") + jobs);
        const TempDir dir;
        // inner text collects every zero
        FILE* const pPipe = popen("printf '<a>'; exec cat /dev/zero", "r");
        ASSERT_NE(pPipe, nullptr);
        RunOptions options;
        options.timeoutSeconds = 240;
        options.arguments = {"-", std::string("--jobs=") + jobs};
        options.input = RunOptions::Input::Fd;
        options.inputFd = fileno(pPipe);
        options.addressSpaceLimit = std::uintmax_t{96} << 20;
        const RunResult run = runProgram(dir.path, options);
        pclose(pPipe);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.out, record("a", "open tag", 2, 0, 2));
        EXPECT_EQ(run.err, "Not enough memory!\n\n");
        EXPECT_EQ(run.status, 1);
    }
#endif
}

// Sparse files of about 2^31 characters, zeros (which no rule collects) but for a few
// bytes at given offsets: the records there carry numbers at and past what 32 bits hold.
struct LimitRow {
    const char* name;
    std::vector<std::pair<std::uintmax_t, std::string>> bytesAt;  // offset, bytes
    std::uintmax_t fileSize;
    std::string listing;
};

void PrintTo(const LimitRow& row, std::ostream* out) { *out << row.name; }

class TextAtTheLimit : public testing::TestWithParam<LimitRow> {};

// Each file is read by name, from standard input as a file, and through a pipe, whose size
// is only known at its end; by name with one job a core too.
TEST_P(TextAtTheLimit, IsListed) {
    const LimitRow& row = GetParam();
    const TempDir dir;
    const std::filesystem::path file = dir.write("test.xml", "");
    std::filesystem::resize_file(file, row.fileSize);
    {
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        for (const auto& [offset, text] : row.bytesAt) {
            bytes.seekp(static_cast<std::streamoff>(offset));
            bytes << text;
        }
        ASSERT_TRUE(bytes.flush());
    }
    for (const char* source : {"name", "standard input", "pipe", "name, --jobs=0"}) {
        SCOPED_TRACE(source);
        if (windowsProgram() && std::string_view(source) == "pipe") {
            continue;
        }
        RunOptions options;
        options.timeoutSeconds = 240;
        const std::string_view from = source;
        if (from == "name, --jobs=0") {
            options.arguments = {"--jobs=0"};
        }
        if (from == "standard input") {
            options.arguments = {"-"};
            options.input = RunOptions::Input::File;
            options.inputFile = file;
        }
        FILE* pPipe = nullptr;
        if (from == "pipe") {
            pPipe = popen(("cat '" + file.string() + "'").c_str(), "r");
            ASSERT_NE(pPipe, nullptr);
            options.arguments = {"-"};
            options.input = RunOptions::Input::Fd;
            options.inputFd = fileno(pPipe);
        }
        const RunResult run = runProgram(dir.path, options);
        if (pPipe != nullptr) {
            pclose(pPipe);
        }
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, row.listing);
    }
}

constexpr std::uintmax_t longestText = 0x7FFFFFFF;  // 2^31 - 1 characters
constexpr std::uintmax_t mebibyte = std::uintmax_t{1} << 20;

constexpr std::uintmax_t twoTo31 = std::uintmax_t{1} << 31;

INSTANTIATE_TEST_SUITE_P(
    Slow, TextAtTheLimit,
    testing::Values(
        // the reader's line feed makes the text 2^31 - 1 characters long: the most that the
        // record's numbers took before they were 64-bit
        LimitRow{"TextOfTheOld32BitLimit",
                 {{longestText - 4, "<a>"}},
                 longestText - 1,
                 record("a", "open tag", longestText - 2, 0, longestText - 2)},
        // 2^31 - 1 bytes, less one for the CR LF, plus the final line feed
        LimitRow{"LongestFileWithOneCrLfOfTheOldLimit",
                 {{0, "\r\n"}, {longestText - 3, "<a>"}},
                 longestText,
                 record("a", "open tag", longestText - 2, 1, longestText - 2)},
        // a CR LF, cut between two blocks of every read, counted once
        LimitRow{"CrLfAcrossReadBlocks",
                 {{mebibyte - 1, "\r\n"}, {longestText - 3, "<a>"}},
                 longestText,
                 record("a", "open tag", longestText - 2, 1, longestText - 2 - (mebibyte - 1))},
        // the tag's name starts before character 2^31 and its record stands after it; the
        // CR LF folded at 2^31 itself: '<' at 2^31 - 3, the line feed at 2^31
        LimitRow{"LexemeAcrossTwoTo31",
                 {{twoTo31 - 3, "<ab\r\ncd='12'>"}},
                 twoTo31 + 13,
                 record("ab", "open tag", twoTo31 + 1, 1, 1) +
                     record("cd", "attribute name", twoTo31 + 3, 1, 3) +
                     record("12", "attribute value", twoTo31 + 7, 1, 7)},
        // past 2^32 characters, on a line past 2^31 characters long
        LimitRow{"PastTwoTo32",
                 {{0, "\n"}, {2 * twoTo31 + 5, "<z>"}},
                 2 * twoTo31 + 9,
                 record("z", "open tag", 2 * twoTo31 + 7, 1, 2 * twoTo31 + 7)}),
    [](const testing::TestParamInfo<LimitRow>& info) { return info.param.name; });

// Standard input that the shell has read part way: the numbers count from where it stands.
TEST(TextAtTheLimit, CountsFromWhereStandardInputStands) {
    const TempDir dir;
    const std::filesystem::path file = dir.write("test.xml", "ab");
    std::filesystem::resize_file(file, longestText + 1);
    {
        std::fstream tail(file, std::ios::in | std::ios::out | std::ios::binary);
        tail.seekp(static_cast<std::streamoff>(longestText + 1 - 3));
        tail << "<a>";
        ASSERT_TRUE(tail.flush());
    }
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(lseek(fd, 2, SEEK_SET), 2);  // as `(read -n 2 x; xmllex -) <file` leaves it
    RunOptions options;
    options.timeoutSeconds = 240;
    options.arguments = {"-"};
    options.input = RunOptions::Input::Fd;
    options.inputFd = fd;
    const RunResult run = runProgram(dir.path, options);
    close(fd);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, record("a", "open tag", longestText - 2, 0, longestText - 2));
}

// A gibibyte of each generated shape is listed in little memory: what the program holds is
// its blocks and the lexeme under construction, never the document. Each peak is reported.
TEST(LargeDocument, IsListedInLittleMemory) {
    using xmllex::bench::Shape;
    for (const auto& [shape, name] : xmllex::bench::shapes()) {
        if (shape == Shape::Soup || shape == Shape::Random) {
            continue;
        }
        SCOPED_TRACE(std::string(name));
        const TempDir dir;
        {
            std::ofstream out(dir.path / "test.xml", std::ios::binary);
            out << xmllex::bench::generateDocument(shape, std::size_t{1} << 30, 1);
            ASSERT_TRUE(out.flush());
        }
        RunOptions options;
        options.timeoutSeconds = 240;
        options.outputFile = "/dev/null";
        const RunResult run = runProgram(dir.path, options);
        EXPECT_EQ(run.status, 0);
        const long peakMib = run.peakKib / 1024;
        std::printf("# %s, 1 GiB: peak %ld MiB\n", std::string(name).c_str(), peakMib);
        RecordProperty(std::string(name) + "_peak_mib", static_cast<int>(peakMib));
        // one text node is nearly the whole document; every other shape's lexemes are small
        EXPECT_LE(peakMib, shape == Shape::BigText ? 16 + 1024 : 16);
    }
}

}  // namespace
