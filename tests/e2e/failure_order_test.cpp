// What a failure leaves when standard output and standard error go to one place, as
// `xmllex >log 2>&1` or a pipe to a pager makes it: the listing so far, then the message,
// never the other way round; and allocations that fail anywhere in a run (tests/faults).
#include "compressed_documents.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::size_t mebibyte = std::size_t{1} << 20;

const std::string outOfMemory = "Not enough memory!\n\n";

// Where the two streams go together: a pipe, or a file.
enum class Sink { Pipe, File };

const char* nameOf(Sink sink) { return sink == Sink::Pipe ? "a pipe" : "a file"; }

// Runs with both streams on `sink`, and hands back what it holds.
RunResult runTogether(const TempDir& dir, RunOptions options, Sink sink) {
    options.errorWithOutput = true;
    if (sink == Sink::File) {
        options.outputFile = dir.path / "both.log";
    }
    RunResult run = runProgram(dir.path, options);
    if (sink == Sink::File) {
        run.out = readBytes(dir.path / "both.log");
    }
    return run;
}

const std::vector<std::string> jobCounts = {"1", "4"};

// A stream that fails after the first 40 bytes: a socket whose other end closes with data
// it has not read ends the reading with an error. At 40 bytes the reading stands inside a
// value, so the listing so far is that of the three lexemes before it.
TEST(FailureOrder, ReadErrorComesAfterTheListingSoFar) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a socket as standard input is a POSIX thing";
    }
    const std::string sent = "<doc kind='t'><a x=\"1\">te</a><b y='unfin";
    ASSERT_EQ(sent.size(), 40U);
    const std::string listing =
        record("doc", "open tag", 5, 0, 5) + record("kind", "attribute name", 9, 0, 9) +
        record("t", "attribute value", 12, 0, 12) + record("a", "open tag", 17, 0, 17) +
        record("x", "attribute name", 18, 0, 18) + record("1", "attribute value", 21, 0, 21) +
        record("te", "inner text", 25, 0, 25) + record("a", "close tag", 28, 0, 28) +
        record("b", "open tag", 32, 0, 32) + record("y", "attribute name", 33, 0, 33);
    for (const Sink sink : {Sink::Pipe, Sink::File}) {
        for (const std::string& jobs : jobCounts) {
            SCOPED_TRACE(std::string(nameOf(sink)) + ", --jobs=" + jobs);
            int ends[2];
            ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
            ASSERT_EQ(write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
            ASSERT_EQ(write(ends[0], "z", 1), 1);  // left unread at the other end
            close(ends[1]);
            const TempDir dir;
            RunOptions options;
            options.arguments = {"--jobs=" + jobs, "-"};
            options.input = RunOptions::Input::Fd;
            options.inputFd = ends[0];
            const RunResult run = runTogether(dir, options, sink);
            close(ends[0]);
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(run.out, listing + "Cannot read standard input!\n\n");
            EXPECT_EQ(run.status, 1);
        }
    }
}

// One inner text larger than the memory left: the open tag before it, then the message.
TEST(FailureOrder, OutOfMemoryComesAfterTheListingSoFar) {
    if (const char* const why = whyNoMemoryLimit()) {
        GTEST_SKIP() << why;
    }
    const TempDir dir;
    {
        std::ofstream file(dir.path / "test.xml", std::ios::binary);
        file << "<a>" << std::string(128 * mebibyte, 'x') << "</a>";
    }
    for (const Sink sink : {Sink::Pipe, Sink::File}) {
        for (const std::string& jobs : jobCounts) {
            SCOPED_TRACE(std::string(nameOf(sink)) + ", --jobs=" + jobs);
            RunOptions options;
            options.arguments = {"--jobs=" + jobs};
            options.addressSpaceLimit = 128 * mebibyte;
            const RunResult run = runTogether(dir, options, sink);
            EXPECT_FALSE(run.timedOut);
            EXPECT_EQ(run.out, record("a", "open tag", 2, 0, 2) + outOfMemory);
            EXPECT_EQ(run.status, 1);
        }
    }
}

// ---- Allocations that fail --------------------------------------------------------------

// A run in which the k-th allocation from the start of main fails either lists the whole
// document or stops with the message after a beginning of the listing: never an abort, a
// hang, another message or records that are not the listing's.
struct AllocationRow {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    bool everyK;                // else a sample: with several jobs the order of allocations varies
    std::string document = {};  // test.xml: the example when empty
};

void PrintTo(const AllocationRow& row, std::ostream* out) { *out << row.name; }

// The end of a run's streams, enough to see what came last.
std::string tail(const std::string& bytes) {
    return bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 300));
}

// A run with both streams on one pipe that ran out of memory somewhere: `whole` and
// status 0, or a beginning of it, the message and status 1.
void expectWholeOrBeginningThenMessage(const RunResult& run, const std::string& whole) {
    ASSERT_FALSE(run.timedOut);
    if (run.status == 0) {
        EXPECT_TRUE(run.out == whole) << "a listing that is not the whole one";
        return;
    }
    ASSERT_EQ(run.status, 1) << tail(run.out);
    ASSERT_TRUE(run.out.ends_with(outOfMemory)) << "ends in '" << tail(run.out) << "'";
    const std::string listed = run.out.substr(0, run.out.size() - outOfMemory.size());
    EXPECT_TRUE(whole.starts_with(listed)) << "not a beginning of the listing";
}

class AllocationFailure : public testing::TestWithParam<AllocationRow> {};

// Allocations a run makes when none fails.
std::size_t allocationsOf(const TempDir& dir, RunOptions options) {
    options.environment.push_back("XMLLEX_COUNT_ALLOCATIONS=" + (dir.path / "count").string());
    const RunResult run = runProgram(dir.path, options);
    EXPECT_EQ(run.status, 0) << run.out;
    std::ifstream count(dir.path / "count");
    std::size_t allocations = 0;
    count >> allocations;
    return allocations;
}

TEST_P(AllocationFailure, ListsInFullOrStopsWithTheMessage) {
    if (const char* const why = whyNoInjectedFaults()) {
        GTEST_SKIP() << why;
    }
    const AllocationRow& row = GetParam();
    const TempDir dir;
    if (row.document.empty()) {
        std::filesystem::copy_file(XMLLEX_EXAMPLE, dir.path / "test.xml");
    } else {
        dir.write("test.xml", row.document);
    }
    RunOptions options;
    options.arguments = row.arguments;
    options.environment = row.environment;
    options.environment.emplace_back("LD_PRELOAD=" XMLLEX_ALLOCATION_FAULTS);
    options.errorWithOutput = true;
    options.timeoutSeconds = 20;
    const RunResult whole = runProgram(dir.path, options);
    ASSERT_EQ(whole.status, 0);
    const std::size_t allocations = allocationsOf(dir, options);
    ASSERT_GT(allocations, 0U) << "no allocation was counted";

    std::vector<std::size_t> ks;
    if (row.everyK) {
        for (std::size_t k = 1; k <= allocations + 1; ++k) {
            ks.push_back(k);
        }
    } else {
        std::mt19937 random(std::random_device{}());
        std::uniform_int_distribution<std::size_t> any(1, allocations);
        for (int n = 0; n < 60; ++n) {
            ks.push_back(any(random));
        }
        ks.push_back(1);
    }
    for (const std::size_t k : ks) {
        SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations));
        RunOptions failing = options;
        failing.environment.push_back("XMLLEX_FAIL_ALLOCATION=" + std::to_string(k));
        expectWholeOrBeginningThenMessage(runProgram(dir.path, failing), whole.out);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AllocationFailure,
    testing::Values(
        AllocationRow{"OneJob", {}, {}, true},
        AllocationRow{"OneJobJson", {"--format=json"}, {}, true},
        // pieces of a few characters: many pieces, chunks and records in flight
        AllocationRow{"FourJobs", {"--jobs=4"}, {"XMLLEX_PIECE_SIZE=64"}, false},
        AllocationRow{
            "FourJobsJson", {"--jobs=4", "--format=json"}, {"XMLLEX_PIECE_SIZE=64"}, false},
        // a decoder's library loaded, its streams made, its window allocated
        AllocationRow{"Gzip", {"-z"}, {}, true, compressedDocuments[0].bytes},
        AllocationRow{"Bzip2", {"-z"}, {}, true, compressedDocuments[1].bytes},
        AllocationRow{"Xz", {"-z"}, {}, true, compressedDocuments[2].bytes},
        AllocationRow{"Zstd", {"-z"}, {}, true, compressedDocuments[3].bytes},
        // the decoder in the pipeline's reading thread
        AllocationRow{"GzipFourJobs", {"-z", "--jobs=4"}, {}, true, compressedDocuments[0].bytes},
        AllocationRow{"Bzip2FourJobs", {"-z", "--jobs=4"}, {}, true, compressedDocuments[1].bytes},
        AllocationRow{"XzFourJobs", {"-z", "--jobs=4"}, {}, true, compressedDocuments[2].bytes},
        AllocationRow{"ZstdFourJobs", {"-z", "--jobs=4"}, {}, true, compressedDocuments[3].bytes}),
    [](const testing::TestParamInfo<AllocationRow>& info) { return info.param.name; });

// Under an address-space limit that leaves a little more room at each step, from the
// least the loader starts the program in up to what several jobs need, memory runs out
// at start-up, while the first blocks are made, while threads start and not at all.
TEST(TinyMemoryLimit, ListsInFullOrStopsWithTheMessage) {
    if (const char* const why = whyNoMemoryLimit()) {
        GTEST_SKIP() << why;
    }
    const TempDir dir;
    std::filesystem::copy_file(XMLLEX_EXAMPLE, dir.path / "test.xml");
    for (const std::string& jobs : jobCounts) {
        RunOptions options;
        options.arguments = {"--jobs=" + jobs};
        options.errorWithOutput = true;
        const RunResult whole = runProgram(dir.path, options);
        ASSERT_EQ(whole.status, 0);
        bool loaded = false;
        for (std::size_t limit = 2 * mebibyte; limit <= 48 * mebibyte; limit += mebibyte / 4) {
            SCOPED_TRACE("--jobs=" + jobs + " in " + std::to_string(limit) + " bytes");
            options.addressSpaceLimit = limit;
            const RunResult run = runProgram(dir.path, options);
            // below some limit the dynamic loader cannot map the C library
            if (!loaded && run.status == 127) {
                continue;
            }
            loaded = true;
            expectWholeOrBeginningThenMessage(run, whole.out);
        }
        EXPECT_TRUE(loaded) << "the program never started";
    }
}

// The same for a decoder: its library loaded, its state and its window allocated, or
// memory running out at each of these.
TEST(TinyMemoryLimit, DecompressingListsInFullOrStopsWithTheMessage) {
    if (const char* const why = whyNoMemoryLimit()) {
        GTEST_SKIP() << why;
    }
    for (const CompressedDocument& document : compressedDocuments) {
        const TempDir dir;
        dir.write("test.xml", document.bytes);
        for (const std::string& jobs : jobCounts) {
            RunOptions options;
            options.arguments = {"-z", "--jobs=" + jobs};
            options.errorWithOutput = true;
            const RunResult whole = runProgram(dir.path, options);
            ASSERT_EQ(whole.status, 0);
            bool listed = false;
            // finely where one job's decoders run out, then up to what four jobs' threads
            // and an xz dictionary need
            for (std::size_t limit = 4 * mebibyte; limit <= 64 * mebibyte;
                 limit += limit < 16 * mebibyte ? mebibyte / 4 : 2 * mebibyte) {
                SCOPED_TRACE(std::string(document.format) + ", --jobs=" + jobs + " in " +
                             std::to_string(limit) + " bytes");
                options.addressSpaceLimit = limit;
                const RunResult run = runProgram(dir.path, options);
                if (run.status == 127) {
                    continue;  // the loader could not map the C library
                }
                expectWholeOrBeginningThenMessage(run, whole.out);
                listed = listed || run.status == 0;
            }
            EXPECT_TRUE(listed) << document.format << " was never listed";
        }
    }
}

}  // namespace
