// Every failure the program handles: one short message on standard error (the message,
// then an empty line), nothing on standard output, status 1; the same in either format.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the program on inputs it cannot open or read, and on an output that refuses every write,
// and checks the streams and exit status. Each row's `prepare` sets up a fresh directory before
// the program starts there, and `message` is the expected text without its two line feeds, which
// the test adds. The output test keeps its own table, since one of its rows must succeed.
struct FailureRow {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    std::string message;
};

void PrintTo(const FailureRow& row, std::ostream* out) { *out << row.name; }

class Failure : public testing::TestWithParam<FailureRow> {};

// The empty list passes no option, so that run takes the program's default format.
const std::vector<std::string> formats[] = {{}, {"--format=json"}};

TEST_P(Failure, IsReportedOnStandardError) {
    for (const auto& arguments : formats) {
        SCOPED_TRACE(arguments.empty() ? "listing" : arguments[0]);
        // Made anew for each format: `prepare` would otherwise meet its own leftovers, and
        // creating a symlink that already exists throws.
        const TempDir dir;
        GetParam().prepare(dir);
        RunOptions options;
        options.arguments = arguments;
        const RunResult run = runProgram(dir.path, options);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, GetParam().message + "\n\n");
        EXPECT_EQ(run.status, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Input, Failure,
    testing::Values(FailureRow{"MissingFile", [](const TempDir&) {}, "Cannot open file test.xml!"},
                    FailureRow{"Directory",
                               [](const TempDir& dir) {
                                   std::filesystem::create_directory(dir.path / "test.xml");
                               },
                               "Cannot open file test.xml!"},
                    // the program's own memory: a file that opens, but whose first page never reads
                    FailureRow{"ReadError",
                               [](const TempDir& dir) {
                                   // "self" is resolved by whichever process opens the link, so
                                   // the program reads its own memory, not the test's.
                                   std::filesystem::create_symlink("/proc/self/mem",
                                                                   dir.path / "test.xml");
                               },
                               "Cannot read file test.xml!"}),
    [](const testing::TestParamInfo<FailureRow>& info) { return info.param.name; });

TEST(OutputFailure, FullDiskIsReportedWhenThereIsAListing) {
    const struct {
        const char* document;
        // The whole of standard error, line feeds included, unlike `FailureRow::message`.
        std::string err;
        int status;
    } rows[] = {
        {"<a x='1'>text</a>\n", "Cannot write the listing!\n\n", 1},
        {"", "", 0},  // no record, nothing to write
    };
    for (const auto& row : rows) {
        for (const auto& arguments : formats) {
            SCOPED_TRACE(row.document);
            SCOPED_TRACE(arguments.empty() ? "listing" : arguments[0]);
            const TempDir dir;
            dir.write("test.xml", row.document);
            RunOptions options;
            options.arguments = arguments;
            // This device opens normally and fails each write with "no space left", so a run that
            // writes nothing still ends with status 0.
            options.outputFile = "/dev/full";
            const RunResult run = runProgram(dir.path, options);
            EXPECT_EQ(run.err, row.err);
            EXPECT_EQ(run.status, row.status);
        }
    }
}

}  // namespace
