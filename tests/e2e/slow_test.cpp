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

namespace {

// A file without size or end holds nothing the program keeps: it is read up to the
// longest text the record's numbers allow, and refused there.
TEST(EndlessFile, StopsAtTheTextLimit) {
    const TempDir dir;
    std::filesystem::create_symlink("/dev/zero", dir.path / "test.xml");
    RunOptions options;
    options.timeoutSeconds = 240;
    const RunResult run = runProgram(dir.path, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "File test.xml is too large!\n\n");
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

// Each file is read by name, from standard input as a file, and through a pipe, whose size
// is only known at its end.
TEST_P(TextAtTheLimit, IsListed) {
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
    for (const char* source : {"name", "standard input", "pipe"}) {
        SCOPED_TRACE(source);
        if (windowsProgram() && std::string_view(source) == "pipe") {
            continue;
        }
        RunOptions options;
        options.timeoutSeconds = 240;
        const std::string_view from = source;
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
                 record("a", "open tag", longestText - 2, 1, longestText - 2)},
        // the same with the CR LF cut between two blocks of every read: counted once
        LimitRow{"CrLfAcrossReadBlocks", std::string(mebibyte - 1, '\0') + "\r\n", longestText,
                 record("a", "open tag", longestText - 2, 1, longestText - 2 - (mebibyte - 1))}),
    [](const testing::TestParamInfo<LimitRow>& info) { return info.param.name; });

// Standard input that the shell has read part way: the limit counts from where it stands.
// Whole, this file's text would be one character too long.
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
