// -j N as users run it: the listing, the messages and the status of every N are those of
// one job, on every case and on documents that cut in every way, with pieces of a few
// characters (XMLLEX_PIECE_SIZE) as well as the program's own; and each failure as one job
// reports it.
#include "case_documents.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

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
        // from a pipe, which one thread reads into blocks, and into a regular file, which
        // each piece writes at its offset
        for (const auto& pieceSize :
             {std::optional<std::string>(), std::optional<std::string>("3")}) {
            SCOPED_TRACE(std::string(format) + " --jobs=0, pieces of " +
                         pieceSize.value_or("the default"));
            if (bytes.size() <= 65536 && !windowsProgram()) {
                RunOptions piped = options;
                piped.arguments.emplace_back("-");
                piped.input = RunOptions::Input::Bytes;
                piped.inputBytes = bytes;
                piped.expectedOutputSize = one.out.size();
                const RunResult many = runWithJobs(dir, piped, "0", pieceSize);
                EXPECT_TRUE(many.out == one.out) << "the listing from a pipe differs";
                EXPECT_EQ(many.status, one.status);
            }
            RunOptions toFile = options;
            toFile.outputFile = dir.path / "listing";
            const RunResult many = runWithJobs(dir, toFile, "0", pieceSize);
            EXPECT_TRUE(readListing(dir.path / "listing") == one.out)
                << "the listing in a file differs";
            EXPECT_EQ(many.status, one.status);
        }
    }
}

class JobsCase : public testing::TestWithParam<CaseDocument> {};

TEST_P(JobsCase, ListsAsOneJob) {
    const std::string document = readBytes(GetParam().document);
    {
        SCOPED_TRACE("as written");
        expectEveryNListsAsOne(document);
    }
    {
        SCOPED_TRACE("with CR LF line ends");
        expectEveryNListsAsOne(withCrLf(document));
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, JobsCase, testing::ValuesIn(caseDocuments()), caseTestName);

struct CutRow {
    const char* name;
    std::string bytes;
};

void PrintTo(const CutRow& row, std::ostream* out) { *out << row.name; }

class JobsCut : public testing::TestWithParam<CutRow> {};

TEST_P(JobsCut, ListsAsOneJob) { expectEveryNListsAsOne(GetParam().bytes); }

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

// A piece that holds a thousand line feeds in one stretch, then one that starts on line
// 1000: the line feeds are counted in runs, and a run of 256 or more must carry over.
TEST(JobsCount, ThousandLineFeedsInOnePiece) {
    const std::string x(1100, 'x');
    const std::string document =
        std::string("<a>").append(1000, '\n').append("</a>").append(x).append("<b>y</b>");
    const std::string listing =
        record("a", "open tag", 2, 0, 2) + record("a", "close tag", 1006, 1000, 4) +
        record(x, "inner text", 2107, 1000, 1105) + record("b", "open tag", 2109, 1000, 1107) +
        record("y", "inner text", 2111, 1000, 1109) + record("b", "close tag", 2114, 1000, 1112);
    const TempDir dir;
    dir.write("test.xml", document);
    EXPECT_EQ(runProgram(dir.path).out, listing);
    RunOptions options;
    options.environment = {"XMLLEX_PIECE_SIZE=1100"};
    EXPECT_EQ(runWithJobs(dir, options, "2", std::nullopt).out, listing);
    if (!windowsProgram()) {
        options.arguments = {"-"};
        options.input = RunOptions::Input::Bytes;
        options.inputBytes = document;
        options.expectedOutputSize = listing.size();
        EXPECT_EQ(runWithJobs(dir, options, "2", std::nullopt).out, listing) << "from a pipe";
    }
}

// ---- The options of a run of several documents ------------------------------------------

// "<g>\n" compressed with gzip: streams one after another are one document.
const std::string gzipOfOneTag("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x49\xb7\xe3\x02"
                               "\x00\xc3\xb7\x31\x77\x04\x00\x00\x00",
                               24);

struct ShellRow {
    const char* name;
    std::vector<std::string> arguments;
    bool fromPipe = false;  // standard input carries the compressed document
    bool toFile = false;    // the listing goes to out.txt, which -o names
};

void PrintTo(const ShellRow& row, std::ostream* out) { *out << row.name; }

class JobsWithShellOptions : public testing::TestWithParam<ShellRow> {};

// Counts, kinds, names, -o and decompressed documents, which the pipeline reads as it reads
// a pipe, give with several jobs what they give with one: the counts of the records the
// workers write, the name lines between the documents' listings, a damaged stream's
// listing before its message.
TEST_P(JobsWithShellOptions, ListAsOneJob) {
    const ShellRow& row = GetParam();
    if (row.fromPipe && windowsProgram()) {
        GTEST_SKIP() << "a pipe of bytes is a POSIX test";
    }
    const TempDir dir;
    dir.write("doc.xml", repeat("<r a=\"1\" b='x y'>t\r\nu</r>\n<e/>", 300));
    dir.write("many.gz", repeat(gzipOfOneTag, 200));
    dir.write("bad.gz", repeat(gzipOfOneTag, 100) + "junk");
    RunOptions options;
    options.arguments = row.arguments;
    if (row.fromPipe) {
        options.input = RunOptions::Input::Bytes;
        options.inputBytes = repeat(gzipOfOneTag, 200);
        options.windowsPause = false;
    }
    const auto listed = [&](const RunResult& result) {
        return row.toFile ? readBytes(dir.path / "out.txt") : result.out;
    };
    const RunResult one = runProgram(dir.path, options);
    const std::string oneListing = listed(one);
    EXPECT_NE(oneListing, "");
    options.expectedOutputSize = one.out.size();
    for (const auto& pieceSize : pieceSizes) {
        SCOPED_TRACE("pieces of " + pieceSize.value_or("the default"));
        const RunResult many = runWithJobs(dir, options, "3", pieceSize);
        EXPECT_TRUE(listed(many) == oneListing) << "the listing differs";
        EXPECT_EQ(many.err, one.err);
        EXPECT_EQ(many.status, one.status);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, JobsWithShellOptions,
    testing::Values(
        ShellRow{"Decompressed", {"-z", "many.gz"}},
        ShellRow{"DecompressedFromAPipe", {"-z", "-"}, true},
        ShellRow{"DamagedStream", {"-z", "bad.gz", "doc.xml"}},
        ShellRow{"Counts", {"--count", "doc.xml", "-z", "many.gz"}},
        ShellRow{"CountsInJson", {"--count", "--format=json", "doc.xml", "doc.xml"}},
        ShellRow{"Kinds", {"--kind=inner-text,close-tag", "doc.xml"}},
        ShellRow{"NamedTsv", {"--format=tsv", "-H", "doc.xml", "doc.xml"}},
        ShellRow{"MissingAmongOthers", {"--format=json", "doc.xml", "no.xml", "doc.xml"}},
        ShellRow{"OutputFile", {"-o", "out.txt", "doc.xml", "doc.xml"}, false, true},
        ShellRow{"CountsToAFile", {"--count", "-o", "out.txt", "doc.xml"}, false, true}),
    [](const testing::TestParamInfo<ShellRow>& info) { return info.param.name; });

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
    if (const char* const why = whyNoMemoryLimit(); why != nullptr && GetParam().needsPosix) {
        GTEST_SKIP() << why;
    }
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
        FailureRow{
            "FullDisk",
            [](const TempDir& dir) { dir.write("test.xml", repeat("<a x='1'>t</a>\n", 9000)); },
            [](RunOptions& options) { options.outputFile = "/dev/full"; }, false},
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
    if (const char* const why = whyNoInjectedFaults()) {
        GTEST_SKIP() << why;
    }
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

// One read that fails with EIO among reads that succeed, as a bad sector gives it: the
// first read that asks for byte B fails there, every other read (that one again included)
// gets its bytes. Whichever worker's read it is (a piece's own, or the piece before reading
// ahead to the next '<'), N jobs list what one job lists when every read from B on fails,
// then its message and status 1; a pipe, which ends at its first error, alike. B is swept
// over the bytes where the pieces' reads start and beside them.
struct ReadFaultRow {
    const char* name;
    std::string document;
    std::vector<std::string> pieceSizes;    // XMLLEX_PIECE_SIZE; "" for the program's own
    std::vector<std::size_t> failingBytes;  // B; empty: beside every multiple of the piece size
    bool fromPipe;
};

void PrintTo(const ReadFaultRow& row, std::ostream* out) { *out << row.name; }

class JobsReadFault : public testing::TestWithParam<ReadFaultRow> {};

TEST_P(JobsReadFault, OneFailedReadIsReportedAsOneJobReportsIt) {
    if (const char* const why = whyNoInjectedFaults()) {
        GTEST_SKIP() << why;
    }
    const ReadFaultRow& row = GetParam();
    const TempDir dir;
    dir.write("test.xml", row.document);
    RunOptions options;
    if (row.fromPipe) {
        options.arguments = {"-"};
        options.input = RunOptions::Input::Bytes;
        options.inputBytes = row.document;
    }
    for (const std::string& pieceSize : row.pieceSizes) {
        std::vector<std::size_t> failing = row.failingBytes;
        if (failing.empty()) {
            const std::size_t size = std::stoul(pieceSize);
            for (std::size_t at = size; at < row.document.size() + 1; at += size) {
                failing.insert(failing.end(), {at - 1, at, at + 1});
            }
        }
        for (const std::size_t at : failing) {
            RunOptions once = options;
            once.environment = {"LD_PRELOAD=" XMLLEX_IO_FAULTS,
                                "XMLLEX_FAIL_READ_AFTER=" + std::to_string(at)};
            const RunResult one = runProgram(dir.path, once);
            if (at < row.document.size()) {
                ASSERT_EQ(one.status, 1) << one.err;
            }
            for (const char* jobs : {"2", "3", "4", "15"}) {
                SCOPED_TRACE("byte " + std::to_string(at) + ", --jobs=" + jobs + ", pieces of " +
                             (pieceSize.empty() ? "the default" : pieceSize));
                RunOptions many = options;
                many.environment = {"LD_PRELOAD=" XMLLEX_IO_FAULTS,
                                    "XMLLEX_FAIL_READ_ONCE=" + std::to_string(at) + ":1"};
                const RunResult run = runWithJobs(
                    dir, many, jobs,
                    pieceSize.empty() ? std::nullopt : std::optional<std::string>(pieceSize));
                EXPECT_TRUE(run.out == one.out) << "the listing differs";
                EXPECT_EQ(run.err, one.err);
                EXPECT_EQ(run.status, one.status);
            }
        }
    }
}

const std::string smallDocument =
    "<r a='1'>one</r>\r\n<b>two and\r\nmore text</b>\n<c>three\r<d/>x" + std::string(30, ' ') +
    "<e f=\"g\">h</e>\n";

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobsReadFault,
    testing::Values(ReadFaultRow{"SmallFile", smallDocument, {"5", "16", "64"}, {}, false},
                    ReadFaultRow{"SmallFromAPipe", smallDocument, {"5", "16", "64"}, {}, true},
                    // the program's own pieces, and the piece before reading ahead into the next
                    ReadFaultRow{"LargeFile",
                                 "<r>" + repeat("<item k='v'>text</item>\n", 12000),
                                 {""},
                                 {65535, 65536, 65537, 65540, 131071, 131072, 131073, 196608 + 9},
                                 false}),
    [](const testing::TestParamInfo<ReadFaultRow>& info) { return info.param.name; });

// Reads that give fewer bytes than asked before the end, and that fail with EINTR before
// they give any, as a signal or a network file system makes them: neither is an end nor
// an error, and every N lists the whole document.
TEST(JobsReadFault, ShortAndInterruptedReadsListTheWholeDocument) {
    if (const char* const why = whyNoInjectedFaults()) {
        GTEST_SKIP() << why;
    }
    const TempDir dir;
    dir.write("test.xml", smallDocument + repeat("<item k='v'>text</item>\r\n", 4000));
    const RunResult one = runProgram(dir.path);
    ASSERT_EQ(one.status, 0);
    for (const char* jobs : {"2", "4", "15"}) {
        for (const auto& pieceSize : {std::optional<std::string>(), std::optional<std::string>("7"),
                                      std::optional<std::string>("4096")}) {
            SCOPED_TRACE(std::string("--jobs=") + jobs + ", pieces of " +
                         pieceSize.value_or("the default"));
            RunOptions options;
            options.environment = {"LD_PRELOAD=" XMLLEX_IO_FAULTS, "XMLLEX_READ_HICCUPS=1"};
            const RunResult run = runWithJobs(dir, options, jobs, pieceSize);
            EXPECT_TRUE(run.out == one.out) << "the listing differs";
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.status, 0);
        }
    }
}

// Into a regular file, where each piece writes at its offset: a write that fails leaves
// the file holding a beginning of the listing, cut where it failed, and the message.
TEST(JobsOutputFile, WriteThatFailsLeavesABeginningAndTheMessage) {
    if (const char* const why = whyNoInjectedFaults()) {
        GTEST_SKIP() << why;
    }
    const TempDir dir;
    dir.write("test.xml", repeat("<a x='1'>text</a>\n", 100000));
    const std::string whole = runProgram(dir.path).out;
    for (const char* failing : {"1", "2", "5"}) {
        SCOPED_TRACE(std::string("write ") + failing);
        RunOptions options;
        options.environment = {"LD_PRELOAD=" XMLLEX_IO_FAULTS,
                               std::string("XMLLEX_FAIL_WRITE=") + failing};
        options.outputFile = dir.path / "listing";
        const RunResult run = runWithJobs(dir, options, "0", std::nullopt);
        EXPECT_EQ(run.err, "Cannot write the listing!\n\n");
        EXPECT_EQ(run.status, 1);
        const std::string listed = readBytes(dir.path / "listing");
        EXPECT_LT(listed.size(), whole.size());
        EXPECT_TRUE(whole.starts_with(listed)) << "not the listing's beginning";
    }
}

// ---- Limits: memory, threads, a file that changes ---------------------------------

// What a run under a limit may give: the whole listing with status 0, or a beginning of it,
// "Not enough memory!" and status 1.
[[maybe_unused]] void expectWholeOrAPrefix(const RunResult& run, const std::string& whole) {
    EXPECT_FALSE(run.timedOut);
    if (run.status == 0) {
        EXPECT_EQ(run.err, "");
        EXPECT_TRUE(run.out == whole) << "the listing differs";
    } else {
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "Not enough memory!\n\n");
        EXPECT_TRUE(whole.starts_with(run.out)) << "not the listing's beginning";
    }
}

// Address-space limits from where one job barely starts to where every worker fits, with
// each number of jobs: every run lists as one job does, or a beginning of it when memory
// runs out.
TEST(JobsLimits, UnderEveryMemoryLimitListAsOneJobOrReportMemory) {
    if (const char* const why = whyNoMemoryLimit()) {
        GTEST_SKIP() << why;
    }
    const TempDir dir;
    dir.write("test.xml", repeat("<item id='1' n=\"two\">\n  some text\n</item>\n", 60000));
    const std::string whole = runProgram(dir.path).out;
    for (const unsigned long megabytes : {12UL, 20UL, 40UL, 64UL, 100UL, 250UL}) {
        for (const std::string& jobs : {std::string("2"), std::string("4"), std::string("15")}) {
            SCOPED_TRACE(std::to_string(megabytes) + " MB, --jobs=" + jobs);
            RunOptions options;
            options.addressSpaceLimit = megabytes * 1000000;
            const RunResult run = runWithJobs(dir, options, jobs, std::nullopt);
            expectWholeOrAPrefix(run, whole);
            // one job lists it in a few megabytes: so do several, with the workers there is
            // room for
            if (megabytes >= 20) {
                EXPECT_EQ(run.status, 0);
            }
        }
    }
}

// Address-space limits from below what one job needs to where every worker fits, for a
// regular file, a pipe and a decompressed stream (read as a pipe is): wherever one job
// lists the document, every N lists it alike, with the workers and buffers there is room
// for, down to one job's way; only where one job reports memory may N do so.
struct LimitRow {
    const char* name;
    std::function<void(const TempDir&, RunOptions&)> setUp;
    unsigned long fromKib = 0;  // the lowest limit tried
};

void PrintTo(const LimitRow& row, std::ostream* out) { *out << row.name; }

class JobsUnderMemoryLimit : public testing::TestWithParam<LimitRow> {};

TEST_P(JobsUnderMemoryLimit, ListWhereOneJobLists) {
    if (const char* const why = whyNoMemoryLimit()) {
        GTEST_SKIP() << why;
    }
    const TempDir dir;
    RunOptions options;
    GetParam().setUp(dir, options);
    const std::string whole = runProgram(dir.path, options).out;
    for (const unsigned long kib : {4800UL, 5000UL, 5200UL, 5600UL, 6000UL, 7000UL, 8000UL, 10000UL,
                                    12000UL, 16000UL, 24000UL, 40000UL, 80000UL}) {
        if (kib < GetParam().fromKib) {
            continue;
        }
        RunOptions limited = options;
        limited.addressSpaceLimit = kib * 1024;
        const RunResult one = runProgram(dir.path, limited);
        for (const char* jobs : {"2", "3", "4", "15"}) {
            SCOPED_TRACE(std::to_string(kib) + " KiB, --jobs=" + jobs +
                         (one.status == 0 ? "" : ", where one job runs out"));
            const RunResult run = runWithJobs(dir, limited, jobs, std::nullopt);
            if (one.status == 0) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_EQ(run.err, "");
                EXPECT_TRUE(run.out == whole) << "the listing differs";
            } else {
                expectWholeOrAPrefix(run, whole);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobsUnderMemoryLimit,
    testing::Values(LimitRow{"File",
                             [](const TempDir& dir, RunOptions&) {
                                 dir.write("test.xml",
                                           repeat("<item id='1' n=\"two\">\n  some text\n</item>\n",
                                                  60000));
                             }},
                    LimitRow{"Pipe",
                             [](const TempDir&, RunOptions& options) {
                                 options.arguments = {"-"};
                                 options.input = RunOptions::Input::Bytes;
                                 options.inputBytes =
                                     repeat("<item id='1'>\n  some text\n</item>\n", 1900);
                             }},
                    // below 5000 KiB one job itself ends by SIGSEGV in the decompressor's
                    // start, a fault of its own that this test does not judge
                    LimitRow{"Decompressed",
                             [](const TempDir& dir, RunOptions& options) {
                                 dir.write("test.xml.gz", repeat(gzipOfOneTag, 40000));
                                 options.arguments = {"-z", "test.xml.gz"};
                             },
                             5000}),
    [](const testing::TestParamInfo<LimitRow>& info) { return info.param.name; });

// Threads that cannot be started: the run goes on with the workers there are, down to
// one job's way, from a file and from a pipe.
TEST(JobsLimits, ThreadsThatCannotStartLeaveTheListingWhole) {
    if (const char* const why = whyNoInjectedFaults()) {
        GTEST_SKIP() << why;
    }
    const TempDir dir;
    const std::string bytes = repeat("<a x='1'>text</a>\r\n", 3000);
    dir.write("test.xml", bytes);
    const std::string whole = runProgram(dir.path).out;
    for (const char* started : {"0", "1", "2"}) {
        for (const bool piped : {false, true}) {
            SCOPED_TRACE(std::string(started) + " threads start" + (piped ? ", a pipe" : ""));
            RunOptions options;
            options.environment = {"LD_PRELOAD=" XMLLEX_IO_FAULTS,
                                   std::string("XMLLEX_FAIL_THREADS=") + started};
            if (piped) {
                options.arguments = {"-"};
                options.input = RunOptions::Input::Bytes;
                options.inputBytes = bytes.substr(0, 65536);
            }
            const RunResult run = runWithJobs(dir, options, "4", "512");
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            const std::string expected = piped ? runProgram(dir.path,
                                                            [&] {
                                                                RunOptions one = options;
                                                                one.environment.clear();
                                                                return one;
                                                            }())
                                                     .out
                                               : whole;
            EXPECT_TRUE(run.out == expected) << "the listing differs";
        }
    }
}

// A file cut short while it is listed, between the pieces read before and those read
// after: the listing is that of one beginning of what the file held, whole records in
// order, never pieces of two states.
TEST(JobsLimits, FileCutWhileListedGivesTheListingOfABeginning) {
    if (const char* const why = whyNoInjectedFaults()) {
        GTEST_SKIP() << why;
    }
    const std::string bytes = repeat("<item id='1'>\n  some text\n</item>\n", 40000);
    const std::size_t size = bytes.size();
    for (const std::size_t cutTo : {size / 4, size / 2, size / 2 + 7}) {
        for (const std::size_t when : {size / 3, size / 2 + 100, 3 * size / 4}) {
            SCOPED_TRACE(std::to_string(cutTo) + " bytes left at the read of byte " +
                         std::to_string(when));
            const TempDir dir;
            dir.write("test.xml", bytes);
            const std::string whole = runProgram(dir.path).out;
            RunOptions options;
            options.environment = {"LD_PRELOAD=" XMLLEX_IO_FAULTS,
                                   "XMLLEX_CUT_FILE=" + std::to_string(cutTo) + ":" +
                                       std::to_string(when)};
            const RunResult run = runWithJobs(dir, options, "0", "4096");
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            EXPECT_TRUE(whole.starts_with(run.out)) << "not the listing's beginning";
            EXPECT_TRUE(run.out.empty() || run.out.ends_with("\n\n")) << "a record cut short";
            EXPECT_LT(run.out.size(), whole.size());
        }
    }
}

// ---- Standard input that is a regular file -----------------------------------------------

// Standard input that is a regular file, read by the workers at offsets: the file is left
// where one job leaves it, for whatever reads it next, and a run that starts where
// something else stopped reading lists from there.
struct StandardInputRow {
    const char* name;
    std::size_t readBefore;              // bytes read from the descriptor before the run
    std::vector<std::string> arguments;  // after --jobs
};

void PrintTo(const StandardInputRow& row, std::ostream* out) { *out << row.name; }

class JobsStandardInput : public testing::TestWithParam<StandardInputRow> {};

TEST_P(JobsStandardInput, ReadsAndLeavesTheFileAsOneJob) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a descriptor shared with the program is a POSIX test";
    }
    const StandardInputRow& row = GetParam();
    const TempDir dir;
    dir.write("input.xml", repeat("<item id='1'>\r\n  some text\r\n</item>\n", 400));
    // the run on a descriptor of its own, read part way first; where it leaves it
    const auto run = [&](const std::string& jobs, const std::optional<std::string>& pieceSize,
                         off_t& left) {
        const int fd = open((dir.path / "input.xml").c_str(), O_RDONLY | O_CLOEXEC);
        std::string skipped(row.readBefore, '\0');
        EXPECT_EQ(read(fd, skipped.data(), skipped.size()), static_cast<ssize_t>(skipped.size()));
        RunOptions options;
        options.arguments = row.arguments;
        options.input = RunOptions::Input::Fd;
        options.inputFd = fd;
        const RunResult result = runWithJobs(dir, options, jobs, pieceSize);
        left = lseek(fd, 0, SEEK_CUR);
        close(fd);
        return result;
    };
    off_t oneLeft = 0;
    const RunResult one = run("1", std::nullopt, oneLeft);
    ASSERT_EQ(one.status, 0) << one.err;
    for (const char* jobs : {"2", "4", "0"}) {
        for (const auto& pieceSize :
             {std::optional<std::string>(), std::optional<std::string>("64")}) {
            SCOPED_TRACE(std::string("--jobs=") + jobs + ", pieces of " +
                         pieceSize.value_or("the default"));
            off_t left = 0;
            const RunResult many = run(jobs, pieceSize, left);
            EXPECT_TRUE(many.out == one.out) << "the listing differs";
            EXPECT_EQ(many.err, one.err);
            EXPECT_EQ(many.status, one.status);
            EXPECT_EQ(left, oneLeft) << "the file is left elsewhere";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobsStandardInput,
    testing::Values(StandardInputRow{"FromItsStart", 0, {"-"}},
                    StandardInputRow{"ReadPartWay", 7, {"-"}},
                    // the second "-" finds the file at its end, as after one job
                    StandardInputRow{"CountedTwice", 0, {"--count", "-", "-"}},
                    StandardInputRow{"ReadPartWayThenCountedTwice", 7, {"--count", "-", "-"}}),
    [](const testing::TestParamInfo<StandardInputRow>& info) { return info.param.name; });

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
