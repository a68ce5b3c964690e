// -j N as users run it: the listing, the messages and the status of every N are those of
// one job, on every case and on documents that cut in every way, with pieces of a few
// characters (XMLLEX_PIECE_SIZE) as well as the program's own; and each failure as one job
// reports it.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

const std::filesystem::path casesDir = XMLLEX_CASES_DIR;

const std::vector<std::string> jobCounts = {"2", "3", "8", "0"};

// The program's own piece size, then pieces of one and of three characters.
const std::vector<std::optional<std::string>> pieceSizes = {std::nullopt, "1", "3"};

RunResult runWithJobs(const TempDir& dir, RunOptions options, const std::string& jobs,
                      const std::optional<std::string>& pieceSize) {
    options.arguments.insert(options.arguments.begin(), "--jobs=" + jobs);
    if (pieceSize) {
        options.environment.push_back("XMLLEX_PIECE_SIZE=" + *pieceSize);
    }
    return runProgram(dir.path, options);
}

// Lists test.xml with one job, then with each N and piece size, and compares the runs; in
// both formats, since only JSON shows where each lexeme starts.
void expectEveryNListsAsOne(const std::string& bytes) {
    const TempDir dir;
    dir.write("test.xml", bytes);
    for (const char* format : {"--format=listing", "--format=json"}) {
        RunOptions options;
        options.arguments = {format};
        const RunResult one = runProgram(dir.path, options);
        ASSERT_EQ(one.status, 0);
        for (const std::string& jobs : jobCounts) {
            for (const auto& pieceSize : pieceSizes) {
                SCOPED_TRACE(std::string(format) + " --jobs=" + jobs + ", pieces of " +
                             pieceSize.value_or("the default"));
                const RunResult many = runWithJobs(dir, options, jobs, pieceSize);
                EXPECT_TRUE(many.out == one.out) << "the listing differs";
                EXPECT_EQ(many.err, one.err);
                EXPECT_EQ(many.status, one.status);
            }
        }
    }
}

std::vector<std::filesystem::path> caseDocuments() {
    std::vector<std::filesystem::path> files{XMLLEX_EXAMPLE};
    for (const auto& entry : std::filesystem::directory_iterator(casesDir)) {
        if (entry.path().extension() == ".xml") {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string withCrLf(const std::string& document) {
    std::string converted;
    for (const char c : document) {
        converted += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return converted;
}

class JobsCase : public testing::TestWithParam<std::filesystem::path> {};

TEST_P(JobsCase, ListsAsOneJob) {
    const std::string document = readBytes(GetParam());
    {
        SCOPED_TRACE("as written");
        expectEveryNListsAsOne(document);
    }
    {
        SCOPED_TRACE("with CR LF line ends");
        expectEveryNListsAsOne(withCrLf(document));
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, JobsCase, testing::ValuesIn(caseDocuments()),
                         [](const testing::TestParamInfo<std::filesystem::path>& info) {
                             std::string name = info.param.stem().string();
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

struct CutRow {
    const char* name;
    std::string bytes;
};

void PrintTo(const CutRow& row, std::ostream* out) { *out << row.name; }

class JobsCut : public testing::TestWithParam<CutRow> {};

TEST_P(JobsCut, ListsAsOneJob) { expectEveryNListsAsOne(GetParam().bytes); }

std::string repeat(const std::string& part, std::size_t times) {
    std::string whole;
    for (std::size_t k = 0; k < times; ++k) {
        whole += part;
    }
    return whole;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, JobsCut,
    testing::Values(
        CutRow{"NoOpeningBracket", "just text > and = 'quotes'\nover two lines\n"},
        CutRow{"OpeningBracketAsLastByte", "<a>text<"},
        CutRow{"LongBlanksBeforeBracket", "<a>" + std::string(300, ' ') + "\t\t<b>x</b>"},
        CutRow{"CrLfBeforeBracket", "<a>\r\n\r\n\r\n<b>t\r\n</b>\r\n</a>"},
        CutRow{"BracketInsideValueAndText", "<a x='1<2' y=\"<<\">one < two</a>\n"},
        // a stretch without '<' far longer than a piece goes on with the same tokenizer
        CutRow{"LongTextWithoutBracket", "<a x='v'>" + repeat("text > = ' \" \n", 1000) + "</a>"},
        CutRow{"ManyElements", repeat("<item id='1' n=\"two\">\n  some text\n</item>\n", 500)}),
    [](const testing::TestParamInfo<CutRow>& info) { return info.param.name; });

// ---- Failures ---------------------------------------------------------------------------

constexpr std::size_t mebibyte = std::size_t{1} << 20;

struct FailureRow {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    std::function<void(RunOptions&)> setUp;  // how the program is run
    bool needsPosix;                         // a memory limit, which Wine does not take
};

void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

class JobsFailure : public testing::TestWithParam<FailureRow> {};

// The streams and status of each N are those of one job, the listing before the failure
// included.
TEST_P(JobsFailure, IsReportedAsByOneJob) {
    if (GetParam().needsPosix && windowsProgram()) {
        GTEST_SKIP() << "Wine itself needs more address space than the limit leaves";
    }
#ifdef XMLLEX_SANITIZED
    if (GetParam().needsPosix) {
        GTEST_SKIP() << "a sanitizer needs more address space than the limit leaves";
    }
#endif
    const TempDir dir;
    GetParam().prepare(dir);
    RunOptions options;
    options.timeoutSeconds = 120;
    GetParam().setUp(options);
    const RunResult one = runProgram(dir.path, options);
    ASSERT_EQ(one.status, 1) << one.err;
    for (const std::string& jobs : {std::string("2"), std::string("0")}) {
        SCOPED_TRACE("--jobs=" + jobs);
        const RunResult many = runWithJobs(dir, options, jobs, std::nullopt);
        EXPECT_FALSE(many.timedOut);
        EXPECT_TRUE(many.out == one.out) << "the listing differs";
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.status, one.status);
    }
}

void nothing(RunOptions& /*options*/) {}

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobsFailure,
    testing::Values(
        FailureRow{"MissingFile", [](const TempDir&) {}, nothing, false},
        FailureRow{"ReadError",
                   [](const TempDir& dir) {
                       std::filesystem::create_symlink("/proc/self/mem", dir.path / "test.xml");
                   },
                   nothing, false},
        FailureRow{"TooLargeBySize",
                   [](const TempDir& dir) {
                       std::filesystem::resize_file(dir.write("test.xml", "<a>"),
                                                    std::uintmax_t{1} << 32);
                   },
                   nothing, false},
        FailureRow{
            "FullDisk",
            [](const TempDir& dir) { dir.write("test.xml", repeat("<a x='1'>t</a>\n", 9000)); },
            [](RunOptions& options) { options.outputFile = "/dev/full"; }, false},
        // what fits is listed, then the message: here nothing, zeros make no record
        FailureRow{"TooLargeWhileReading",
                   [](const TempDir& dir) {
                       std::filesystem::create_symlink("/dev/zero", dir.path / "test.xml");
                   },
                   [](RunOptions& options) { options.addressSpaceLimit = 256 * mebibyte; }, true},
        // the open tag, then the text of 128 MiB that cannot be held
        FailureRow{"LexemeLargerThanMemory",
                   [](const TempDir& dir) {
                       dir.write("test.xml", "<a>" + std::string(128 * mebibyte, 'x') + "</a>");
                   },
                   [](RunOptions& options) { options.addressSpaceLimit = 128 * mebibyte; }, true}),
    [](const testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

// A fault injected into the program's own reading or writing (tests/faults): a device
// that fails part-way through the document, and a write that fails once, with later ones
// fine, as a full non-blocking pipe makes it. Each N ends as one job does, after what one
// job lists before it.
struct InjectedRow {
    const char* name;
    std::string fault;  // the variable that sets it
    std::string err;
    bool sameListing;  // else the listing so far depends on the size of the blocks written
};

void PrintTo(const InjectedRow& row, std::ostream* out) { *out << row.name; }

class InjectedFault : public testing::TestWithParam<InjectedRow> {};

TEST_P(InjectedFault, EndsEveryNAsOneJob) {
    if (windowsProgram()) {
        GTEST_SKIP() << "the faults are injected with LD_PRELOAD";
    }
#ifdef XMLLEX_SANITIZED
    GTEST_SKIP() << "a sanitizer's runtime must be loaded before any other library";
#else
    const TempDir dir;
    dir.write("test.xml", repeat("<a x='1'>text</a>\n", 100000));  // a 35 MB listing
    const std::string whole = runProgram(dir.path).out;
    RunOptions options;
    options.environment = {"LD_PRELOAD=" XMLLEX_IO_FAULTS, GetParam().fault};
    const RunResult one = runProgram(dir.path, options);
    EXPECT_EQ(one.err, GetParam().err);
    EXPECT_EQ(one.status, 1);
    EXPECT_LT(one.out.size(), whole.size());
    EXPECT_TRUE(whole.starts_with(one.out));
    for (const std::string& jobs : {std::string("2"), std::string("0")}) {
        SCOPED_TRACE("--jobs=" + jobs);
        const RunResult many = runWithJobs(dir, options, jobs, std::nullopt);
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.status, one.status);
        if (GetParam().sameListing) {
            EXPECT_TRUE(many.out == one.out) << "the listing differs";
        }
        EXPECT_LT(many.out.size(), whole.size());
        EXPECT_TRUE(whole.starts_with(many.out)) << "not the listing's beginning";
    }
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, InjectedFault,
    testing::Values(InjectedRow{"ReadFailsPartWay", "XMLLEX_FAIL_READ_AFTER=700000",
                                "Cannot read file test.xml!\n\n", true},
                    InjectedRow{"FirstWriteFails", "XMLLEX_FAIL_WRITE=1",
                                "Cannot write the listing!\n\n", true},
                    InjectedRow{"SecondWriteFailsOnce", "XMLLEX_FAIL_WRITE=2",
                                "Cannot write the listing!\n\n", false}),
    [](const testing::TestParamInfo<InjectedRow>& info) { return info.param.name; });

// ---- The piece size knob -----------------------------------------------------------------

// XMLLEX_PIECE_SIZE is a positive decimal number or refused, before anything is read: a
// value taken as one character made a run of a few megabytes take many seconds.
struct PieceSizeRow {
    const char* name;
    std::string value;
    bool accepted;
};

void PrintTo(const PieceSizeRow& row, std::ostream* out) { *out << row.name; }

class PieceSize : public testing::TestWithParam<PieceSizeRow> {};

TEST_P(PieceSize, IsAPositiveDecimalNumber) {
    const PieceSizeRow& row = GetParam();
    const TempDir dir;
    dir.write("test.xml", "<a x='1'>text</a>\n");
    const RunResult one = runProgram(dir.path);
    for (const std::string& jobs : {std::string("1"), std::string("4")}) {
        SCOPED_TRACE("--jobs=" + jobs);
        RunOptions options;
        options.windowsPause = row.accepted;  // a refusal ends the run before the pause
        const RunResult run = runWithJobs(dir, options, jobs, row.value);
        if (row.accepted) {
            EXPECT_EQ(run.out, one.out);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.status, 0);
        } else {
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "XMLLEX_PIECE_SIZE is not a positive decimal number!\n\n");
            EXPECT_EQ(run.status, 2);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, PieceSize,
    testing::Values(PieceSizeRow{"One", "1", true}, PieceSizeRow{"Seven", "7", true},
                    PieceSizeRow{"Large", "1048576", true}, PieceSizeRow{"Empty", "", false},
                    PieceSizeRow{"Zero", "0", false}, PieceSizeRow{"Zeros", "000", false},
                    PieceSizeRow{"LeadingZero", "07", true}, PieceSizeRow{"Letters", "abc", false},
                    PieceSizeRow{"Negative", "-3", false}, PieceSizeRow{"Plus", "+5", false},
                    PieceSizeRow{"LeadingBlank", " 5", false},
                    PieceSizeRow{"TrailingBlank", "5 ", false}, PieceSizeRow{"Suffix", "4k", false},
                    PieceSizeRow{"Hexadecimal", "0x10", false},
                    PieceSizeRow{"TooLargeForANumber", "99999999999999999999999", false}),
    [](const testing::TestParamInfo<PieceSizeRow>& info) { return info.param.name; });

}  // namespace
