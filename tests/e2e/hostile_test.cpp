// Documents no one writes by hand: huge, deep, endless, or read by a pipe that closes
// early. The expected listings follow from the tokenizer's rules, worked out per row.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace {

constexpr std::size_t mebibyte = std::size_t{1} << 20;

struct LargeRow {
    const char* name;
    std::function<std::string()> document;
    std::function<std::string()> listing;
};

void PrintTo(const LargeRow& row, std::ostream* out) { *out << row.name; }

class LargeDocument : public testing::TestWithParam<LargeRow> {};

TEST_P(LargeDocument, ListsExactly) {
    const TempDir dir;
    dir.write("test.xml", GetParam().document());
    RunOptions options;
    options.timeoutSeconds = 120;
    const RunResult run = runProgram(dir.path, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    const std::string expected = GetParam().listing();
    EXPECT_EQ(run.out.size(), expected.size());
    EXPECT_TRUE(run.out == expected) << "the listing differs";  // too large to print
}

// "<a>", 20 MiB of inner text, "</a>", no line feed: three records, all on line 0.
constexpr std::size_t longLine = 20 * mebibyte;
// The blanks between "<a>" and "</a>": each "  \t\n" ends a line.
constexpr std::size_t blankLines = 10 * mebibyte / 4;
constexpr std::size_t depth = 100000;
constexpr std::size_t openBrackets = 1000000;
constexpr std::size_t valueLength = 10 * mebibyte;

// The listing of "<a>", n x, "</a>" up to the end of the text's record, before its empty line.
std::size_t throughTextRecord(std::size_t n) {
    return record("a", "open tag", 2, 0, 2).size() +
           record(std::string(n, 'x'), "inner text", 3 + n, 0, 3 + n).size() - 1;
}

// The output goes out in blocks of 1 MiB: this many x end the text's record on the last
// byte of the first block, so that the empty line after it starts the next.
const std::size_t textToTheBlockEnd = [] {
    std::size_t n = mebibyte - throughTextRecord(0);
    while (throughTextRecord(n) > mebibyte) {
        --n;  // the record's numbers have more digits than for n = 0
    }
    return n;
}();

INSTANTIATE_TEST_SUITE_P(
    Hostile, LargeDocument,
    testing::Values(
        LargeRow{"OneLineOf20MiB", [] { return "<a>" + std::string(longLine, 'x') + "</a>"; },
                 [] {
                     const std::size_t close = 3 + longLine;  // the '<' after the text
                     return record("a", "open tag", 2, 0, 2) +
                            record(std::string(longLine, 'x'), "inner text", close, 0, close) +
                            record("a", "close tag", close + 3, 0, close + 3);
                 }},
        LargeRow{"RecordEndingOnTheOutputBlockEnd",
                 [] { return "<a>" + std::string(textToTheBlockEnd, 'x') + "</a>"; },
                 [] {
                     const std::size_t close = 3 + textToTheBlockEnd;
                     return record("a", "open tag", 2, 0, 2) +
                            record(std::string(textToTheBlockEnd, 'x'), "inner text", close, 0,
                                   close) +
                            record("a", "close tag", close + 3, 0, close + 3);
                 }},
        // each '<' opens a tag again; only the name after the last one is listed
        LargeRow{"MillionOpeningBrackets", [] { return std::string(openBrackets, '<') + "a>"; },
                 [] { return record("a", "open tag", openBrackets + 1, 0, openBrackets + 1); }},
        // line k holds "<a>" (its '>' at 4k+2); then line depth+j holds "</a>"
        LargeRow{"HundredThousandNestedElements",
                 [] { return repeat("<a>\n", depth) + repeat("</a>\n", depth); },
                 [] {
                     std::string listing;
                     for (std::size_t k = 0; k < depth; ++k) {
                         listing += record("a", "open tag", 4 * k + 2, k, k == 0 ? 2 : 3);
                     }
                     for (std::size_t j = 0; j < depth; ++j) {
                         listing += record("a", "close tag", 4 * depth + 5 * j + 3, depth + j, 4);
                     }
                     return listing;
                 }},
        // blanks alone make no inner text: the two tags and nothing else
        LargeRow{"TenMiBOfBlanksBetweenTwoTags",
                 [] { return "<a>" + repeat("  \t\n", blankLines) + "</a>"; },
                 [] {
                     return record("a", "open tag", 2, 0, 2) +
                            record("a", "close tag", 3 + 4 * blankLines + 3, blankLines, 4);
                 }},
        // the value is still open when the text ends, so it is dropped; neither the
        // other quote, '=' nor a line feed closes it
        LargeRow{"ValueThatNeverCloses",
                 [] { return "<a v=\"" + repeat("it's\t= x\n", valueLength / 10); },
                 [] {
                     return record("a", "open tag", 3, 0, 3) +
                            record("v", "attribute name", 4, 0, 4);
                 }}),
    [](const testing::TestParamInfo<LargeRow>& info) { return info.param.name; });

// Memory that runs out is reported, never an abort, after the records listed before. Only
// a lexeme can outgrow memory: the document itself is never held.
struct MemoryRow {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    std::string out;
    std::string jsonOut;  // with --format=json
    std::string err;
};

void PrintTo(const MemoryRow& row, std::ostream* out) { *out << row.name; }

class OutOfMemory : public testing::TestWithParam<MemoryRow> {};

TEST_P(OutOfMemory, IsReported) {
    if (const char* const why = whyNoMemoryLimit()) {
        GTEST_SKIP() << why;
    }
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "--format=json" : "listing");
        const TempDir dir;
        GetParam().prepare(dir);
        RunOptions options;
        if (json) {
            options.arguments = {"--format=json"};
        }
        options.addressSpaceLimit = 96 * mebibyte;
        options.timeoutSeconds = 60;
        const RunResult run = runProgram(dir.path, options);
        EXPECT_FALSE(run.timedOut);
        EXPECT_EQ(run.out, json ? GetParam().jsonOut : GetParam().out);
        EXPECT_EQ(run.err, GetParam().err);
        EXPECT_EQ(run.status, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, OutOfMemory,
    testing::Values(
        // one inner text of 128 MiB cannot be held
        MemoryRow{"LexemeLargerThanMemory",
                  [](const TempDir& dir) {
                      dir.write("test.xml", "<a>" + std::string(128 * mebibyte, 'x') + "</a>");
                  },
                  record("a", "open tag", 2, 0, 2),
                  R"({"kind":"open tag","text":"a","position":2,"line":0,"column":2,"start":1})"
                  "\n",
                  "Not enough memory!\n\n"}),
    [](const testing::TestParamInfo<MemoryRow>& info) { return info.param.name; });

// Under an address-space limit set before the program starts, a document that fits is
// still listed in full: the allocator's reservations of address space must not fail it.
TEST(MemoryLimit, LeavesADocumentThatFitsListedInFull) {
    if (const char* const why = whyNoMemoryLimit()) {
        GTEST_SKIP() << why;
    }
    constexpr std::size_t elements = 50000;
    const TempDir dir;
    dir.write("test.xml", repeat("<a x='value'>some text</a>", elements));
    std::string expected;
    for (std::size_t k = 0; k < elements; ++k) {
        const std::size_t at = 26 * k;
        expected += record("a", "open tag", at + 3, 0, at + 3) +
                    record("x", "attribute name", at + 4, 0, at + 4) +
                    record("value", "attribute value", at + 11, 0, at + 11) +
                    record("some text", "inner text", at + 22, 0, at + 22) +
                    record("a", "close tag", at + 25, 0, at + 25);
    }
    RunOptions options;
    options.addressSpaceLimit = 512 * mebibyte;
    const RunResult run = runProgram(dir.path, options);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out == expected) << "the listing differs";
}

// `xmllex | head -n 1`: the reader takes one line and goes. Like any Unix tool the program
// then dies of SIGPIPE quietly, or, when SIGPIPE is ignored, reports the failed write.
struct PipeRow {
    const char* name;
    const char* signalSetup;  // run by the shell before the pipeline
    const char* options;      // the program's, one word or none
    std::string err;
    int status;
};

void PrintTo(const PipeRow& row, std::ostream* out) { *out << row.name; }

class ClosedPipe : public testing::TestWithParam<PipeRow> {};

TEST_P(ClosedPipe, EndsTheProgramPromptly) {
    if (windowsProgram()) {
        GTEST_SKIP() << "SIGPIPE and a POSIX pipeline";
    }
    const TempDir dir;
    dir.write("test.xml", repeat("<a x='1'>text</a>\n", 100000));  // a 35 MB listing
    const std::string program = std::filesystem::absolute(programPath()).string();
    dir.write("pipeline",
              std::string(GetParam().signalSetup) +
                  "\ncd \"$1\" && timeout 60 \"$2\" $3 2>err </dev/null | head -n 1 >out"
                  "\necho \"${PIPESTATUS[0]}\" >status\n");
    const std::string command = "bash '" + (dir.path / "pipeline").string() + "' '" +
                                dir.path.string() + "' '" + program + "' " + GetParam().options;
    // the shell cannot undo a SIGPIPE that this process ignores, so pass on the default
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    const int shell = std::system(command.c_str());
    std::signal(SIGPIPE, previous);
    ASSERT_EQ(shell, 0);
    EXPECT_EQ(readBytes(dir.path / "out"), recordSeparator + "\n");
    EXPECT_EQ(readBytes(dir.path / "err"), GetParam().err);
    EXPECT_EQ(std::stoi(readBytes(dir.path / "status")), GetParam().status);  // 124: hung
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, ClosedPipe,
    testing::Values(
        PipeRow{"DefaultSigpipe", "trap - PIPE", "", "", 128 + SIGPIPE},
        PipeRow{"IgnoredSigpipe", "trap '' PIPE", "", "Cannot write the listing!\n\n", 1},
        // the writer of several jobs dies of it as the single pass does, or stops them all
        PipeRow{"DefaultSigpipeWithJobs", "trap - PIPE", "--jobs=4", "", 128 + SIGPIPE},
        PipeRow{"IgnoredSigpipeWithJobs", "trap '' PIPE", "--jobs=0",
                "Cannot write the listing!\n\n", 1}),
    [](const testing::TestParamInfo<PipeRow>& info) { return info.param.name; });

}  // namespace
