// Runs that take many seconds and gigabytes: left out of the everyday tests, run by CI.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include "generator.hpp"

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
    if (const char* const why = whyNoMemoryLimit()) {
        GTEST_SKIP() << why;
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

// ---- A realistic document of 2.5 GiB ---------------------------------------------------

// Generated once for the tier, in parts, and removed after it.
class HugeDocument : public testing::Test {
protected:
    static void SetUpTestSuite() {
        pDir_ = new TempDir;
        std::ofstream out(pDir_->path / "test.xml", std::ios::binary);
        // eleven realistic documents of 256 MiB, one after the other, with CR LF in some:
        // past 2.5 GiB of text once CR LF are folded
        for (std::uint64_t part = 0; part < 11; ++part) {
            const auto shape = part % 3 == 1 ? xmllex::bench::Shape::RealisticCrLf
                                             : xmllex::bench::Shape::Realistic;
            out << xmllex::bench::generateDocument(shape, std::size_t{256} << 20, part + 1);
        }
        out << "\r\n<zz a='v'>";  // the last records, which the test counts its own way
        ASSERT_TRUE(out.flush());
    }
    static void TearDownTestSuite() {
        delete pDir_;
        pDir_ = nullptr;
    }

    static TempDir* pDir_;
};

TempDir* HugeDocument::pDir_ = nullptr;

// The numbers of the document's end, counted here byte by byte: characters (a CR LF is
// one), line feeds, and the characters after the last line feed.
struct EndCount {
    std::uint64_t characters = 0;
    std::uint64_t lineFeeds = 0;
    std::uint64_t afterLastLineFeed = 0;
};

EndCount countEnd(const std::filesystem::path& file) {
    EndCount count;
    std::ifstream in(file, std::ios::binary);
    std::vector<char> block(std::size_t{1} << 20);
    char before = 0;
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const auto got = static_cast<std::size_t>(in.gcount());
        for (std::size_t k = 0; k < got; ++k) {
            const char c = block[k];
            if (c == '\n' && before == '\r') {
                --count.characters;  // the CR folds into this LF
                --count.afterLastLineFeed;
            }
            ++count.characters;
            ++count.afterLastLineFeed;
            if (c == '\n') {
                ++count.lineFeeds;
                count.afterLastLineFeed = 0;
            }
            before = c;
        }
    }
    return count;
}

// Runs the program on the document and keeps only the end of its listing, which is never
// held whole (about 22 GB) nor written to disk.
std::string endOfListing(const std::filesystem::path& dir, const std::string& arguments,
                         std::size_t keep, int& status) {
    const std::string command =
        "cd '" + dir.string() + "' && '" XMLLEX_PROGRAM "' " + arguments + " </dev/null";
    FILE* const pPipe = popen(command.c_str(), "r");
    std::string tail;
    if (pPipe == nullptr) {
        status = -1;
        return tail;
    }
    std::vector<char> block(std::size_t{1} << 20);
    while (const std::size_t got = std::fread(block.data(), 1, block.size(), pPipe)) {
        tail.append(block.data(), got);
        if (tail.size() > 2 * keep + block.size()) {
            tail.erase(0, tail.size() - keep);
        }
    }
    status = pclose(pPipe);
    return tail.size() > keep ? tail.substr(tail.size() - keep) : tail;
}

TEST_F(HugeDocument, LastRecordsCarryTheExactNumbers) {
    if (windowsProgram()) {
        GTEST_SKIP() << "the program's listing is read through a POSIX pipe";
    }
    const EndCount end = countEnd(pDir_->path / "test.xml");
    ASSERT_GE(end.characters, std::uint64_t{5} << 29);  // 2.5 GiB
    // the text: ... "\n<zz a='v'>" and the final line feed; '<' stands at column 1
    const std::uint64_t open = end.characters - 10;
    const std::uint64_t line = end.lineFeeds;
    std::printf("# %llu characters, %llu lines\n", static_cast<unsigned long long>(end.characters),
                static_cast<unsigned long long>(line));
    ASSERT_EQ(end.afterLastLineFeed, 10U);
    const std::string listing = record("zz", "open tag", open + 4, line, 5) +
                                record("a", "attribute name", open + 5, line, 6) +
                                record("v", "attribute value", open + 8, line, 9);
    const auto json = [line](const char* kind, const char* text, std::uint64_t position,
                             std::uint64_t column, std::uint64_t start) {
        return std::string(R"({"kind":")") + kind + R"(","text":")" + text + R"(","position":)" +
               std::to_string(position) + R"(,"line":)" + std::to_string(line) + R"(,"column":)" +
               std::to_string(column) + R"(,"start":)" + std::to_string(start) + "}\n";
    };
    const std::string jsonLines = json("open tag", "zz", open + 4, 5, open + 1) +
                                  json("attribute name", "a", open + 5, 6, open + 4) +
                                  json("attribute value", "v", open + 8, 9, open + 7);
    for (const char* jobs : {"--jobs=1", "--jobs=0"}) {
        for (const bool asJson : {false, true}) {
            SCOPED_TRACE(std::string(jobs) + (asJson ? " --format=json" : ""));
            const std::string& expected = asJson ? jsonLines : listing;
            int status = 0;
            const std::string tail =
                endOfListing(pDir_->path, std::string(jobs) + (asJson ? " --format=json" : ""),
                             expected.size() + 1, status);
            EXPECT_EQ(status, 0);
            ASSERT_GE(tail.size(), expected.size());
            EXPECT_EQ(tail.substr(tail.size() - expected.size()), expected);
            // what stands before them ends a record of the document's own
            EXPECT_EQ(tail[tail.size() - expected.size() - 1], '\n');
        }
    }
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
