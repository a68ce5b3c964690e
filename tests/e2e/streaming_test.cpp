// The program lists as it reads: what a failure in the middle leaves behind, and where
// the limits are measured from.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A write refused once, with later writes that would go through: the run ends with the
// message whether the refusal meets a full output block or the last flush.
TEST(Streaming, RefusedWriteEndsTheRun) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a non-blocking pipe is a POSIX thing";
    }
    const struct {
        const char* name;
        std::size_t tags;  // of "<a>", about 100 bytes of listing each
    } rows[] = {
        {"BlocksOfTheListing", 60000},
        {"LastFlush", 2000},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const TempDir dir;
        dir.write("test.xml", repeat("<a>", row.tags));
        RunOptions options;
        options.refusingOutput = true;
        const RunResult run = runProgram(dir.path, options);
        EXPECT_EQ(run.err, "Cannot write the listing!\n\n");
        EXPECT_EQ(run.status, 1);
    }
}

// A stream that fails after part of the document: a socket whose other end closes with data
// it has not read ends the reading with an error.
TEST(Streaming, ReadErrorComesAfterTheListingSoFar) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a socket as standard input is a POSIX thing";
    }
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    const std::string sent = "<a x='1'>te";
    ASSERT_EQ(write(ends[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    ASSERT_EQ(write(ends[0], "z", 1), 1);  // left unread at the other end
    close(ends[1]);
    const TempDir dir;
    RunOptions options;
    options.arguments = {"-"};
    options.input = RunOptions::Input::Fd;
    options.inputFd = ends[0];
    const RunResult run = runProgram(dir.path, options);
    close(ends[0]);
    EXPECT_EQ(run.out, record("a", "open tag", 3, 0, 3) + record("x", "attribute name", 4, 0, 4) +
                           record("1", "attribute value", 7, 0, 7));
    EXPECT_EQ(run.err, "Cannot read standard input!\n\n");
    EXPECT_EQ(run.status, 1);
}

// An endless listing, as a document whose end is missed would give: the run is stopped once
// it has written one byte more than the listing it should, not at the time limit.
TEST(Streaming, EndlessListingIsStoppedAfterTheExpectedOne) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a socket as standard input is a POSIX thing";
    }
    int ends[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    std::thread feeder([writer = ends[1]] {
        const std::string tags = repeat("<a>", 1000);
        while (send(writer, tags.data(), tags.size(), MSG_NOSIGNAL) > 0) {
        }
        close(writer);
    });
    constexpr std::size_t expected = 1000;  // a few records' worth
    const TempDir dir;
    RunOptions options;
    options.arguments = {"-"};
    options.input = RunOptions::Input::Fd;
    options.inputFd = ends[0];
    options.expectedOutputSize = expected;
    const RunResult run = runProgram(dir.path, options);
    shutdown(ends[0], SHUT_RDWR);
    close(ends[0]);
    feeder.join();
    EXPECT_TRUE(run.overran);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out.size(), expected + 1);
    EXPECT_TRUE(
        run.out.starts_with(record("a", "open tag", 2, 0, 2) + record("a", "open tag", 5, 0, 5)));
}

}  // namespace
