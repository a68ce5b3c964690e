// The program among other shell tools: writing to a file with -o, refusing to read the
// file it writes, and reading compressed documents with -z.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string openTag(const std::string& name) { return record(name, "open tag", 2, 0, 2); }

// A file a Windows build wrote in text mode, as the POSIX build writes it.
std::string asWritten(std::string bytes) {
    if (!windowsProgram()) {
        return bytes;
    }
    std::string lines;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        // Only a CR directly before a line feed is dropped. A lone CR, or one that is the last
        // byte, stays: "a\r\r\n" becomes "a\r\n".
        if (!(bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n')) {
            lines += bytes[k];
        }
    }
    return lines;
}

class Output : public testing::Test {
protected:
    void SetUp() override {
        dir.write("a.xml", "<a>\n");
        dir.write("b.xml", "<b>\n");
        // Far longer than any listing written over it, so if the file were not truncated, leftover
        // x's would follow the records and the comparison would fail.
        dir.write("out.txt", std::string(10000, 'x'));
    }

    // Runs in the fixture's directory with standard input from /dev/null, so bare names such as
    // a.xml resolve to the files of SetUp.
    RunResult run(std::vector<std::string> arguments) const {
        RunOptions options;
        options.arguments = std::move(arguments);
        return runProgram(dir.path, options);
    }

    TempDir dir;
};

TEST_F(Output, GoesToTheFileTruncated) {
    for (const char* option : {"-o", "--output"}) {
        SCOPED_TRACE(option);
        const RunResult result = run({option, "out.txt", "a.xml"});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(asWritten(readBytes(dir.path / "out.txt")), openTag("a"));
    }
    // The long option joined to its value, and a file that does not exist yet. With two inputs
    // each listing gets a "==> name <==" header, and a blank line parts them; the single input
    // above has none.
    const RunResult joined = run({"--output=new.txt", "a.xml", "b.xml"});
    EXPECT_EQ(joined.status, 0);
    EXPECT_EQ(asWritten(readBytes(dir.path / "new.txt")),
              "==> a.xml <==\n" + openTag("a") + "\n==> b.xml <==\n" + openTag("b"));
}

TEST_F(Output, ThatIsTheInputIsRefusedBeforeItIsTouched) {
    const RunResult result = run({"-o", "a.xml", "a.xml"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Input file a.xml is the output file!\n\n");
    EXPECT_EQ(result.status, 1);
    // The old content must survive: were the output opened with truncation before the comparison,
    // the input would be empty by now.
    EXPECT_EQ(readBytes(dir.path / "a.xml"), "<a>\n");
    // the same file by another name
    const RunResult other = run({"--output=./a.xml", "a.xml"});
    EXPECT_EQ(other.err, "Input file a.xml is the output file!\n\n");
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(readBytes(dir.path / "a.xml"), "<a>\n");
}

// A refused input does not stop the others. b.xml, as the output, loses its old content and
// receives the listing of a.xml, while the refusal leaves no header for b.xml in it. The status is
// still 1.
TEST_F(Output, ThatIsOneOfTheInputsRefusesThatOneOnly) {
    const RunResult result = run({"-o", "b.xml", "a.xml", "b.xml"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Input file b.xml is the output file!\n\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(asWritten(readBytes(dir.path / "b.xml")), "==> a.xml <==\n" + openTag("a"));
}

TEST_F(Output, RedirectedToTheInputIsRefused) {
    if (windowsProgram()) {
        // Wine hands on a redirected standard stream as a handle that tells nothing of its
        // file (GetFileInformationByHandle fails on it); -o is compared under Wine too
        GTEST_SKIP() << "Wine cannot tell which file a redirected stream is";
    }
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? ">>" : ">");
        // Restores the input for each pass, since the pass before left a listing in it.
        dir.write("a.xml", "<a>\n");
        RunOptions options;
        options.arguments = {"a.xml", "b.xml"};
        options.outputFile = dir.path / "a.xml";
        options.appendOutput = append;
        const RunResult result = runProgram(dir.path, options);
        EXPECT_EQ(result.err, "Input file a.xml is the output file!\n\n");
        EXPECT_EQ(result.status, 1);
        // The redirection opens the file before the program starts, so ">" has already emptied
        // a.xml, while ">>" keeps its four bytes in front of the listing. Refusing a.xml prevents
        // reading back what is being written, not the truncation.
        const std::string before = append ? "<a>\n" : "";
        EXPECT_EQ(asWritten(readBytes(dir.path / "a.xml")),
                  before + "==> b.xml <==\n" + openTag("b"));
    }
}

TEST_F(Output, ToStandardInputsFileIsRefused) {
    if (windowsProgram()) {
        // Wine hands on a redirected standard stream as a handle that tells nothing of its
        // file (GetFileInformationByHandle fails on it); -o is compared under Wine too
        GTEST_SKIP() << "Wine cannot tell which file a redirected stream is";
    }
    RunOptions options;
    options.arguments = {"-"};
    options.input = RunOptions::Input::File;
    options.inputFile = dir.path / "a.xml";
    options.outputFile = dir.path / "a.xml";
    // Appending keeps the document in place. With truncation the file would be empty before the
    // program ran, and the last check could not tell whether the program had touched it.
    options.appendOutput = true;
    const RunResult result = runProgram(dir.path, options);
    EXPECT_EQ(result.err, "Input file standard input is the output file!\n\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readBytes(dir.path / "a.xml"), "<a>\n");
}

TEST_F(Output, ThatCannotBeOpenedFailsBeforeReading) {
    // A directory cannot be opened for writing whatever the user's permissions, so the failure
    // also occurs when the tests run as root.
    std::filesystem::create_directory(dir.path / "sub");
    const RunResult result = run({"-o", "sub", "a.xml"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Cannot write to file sub!\n\n");
    EXPECT_EQ(result.status, 1);
}

// "<g>\n" compressed by each format's own tool
const struct Compressed {
    const char* format;
    const char* name;
    // Built with an explicit length, since the data contains zero bytes at which a plain C string
    // would end.
    std::string bytes;
    bool onWindows;  // the Windows build reads it too
} compressed[] = {
    {"gzip", "doc.xml.gz",
     std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xb3\x49\xb7\xe3\x02\x00\xc3\xb7\x31"
                 "\x77\x04\x00\x00\x00",
                 24),
     true},
    {"bzip2", "doc.xml.bz2",
     std::string("\x42\x5a\x68\x39\x31\x41\x59\x26\x53\x59\x98\xca\xec\x7b\x00\x00\x00\xc9\x00"
                 "\x00\x10\x00\x05\x00\x80\x20\x00\x21\x9a\x68\x33\x4d\x30\xbc\x5d\xc9\x14\xe1"
                 "\x42\x42\x63\x2b\xb1\xec",
                 44),
     false},
    {"xz", "doc.xml.xz",
     std::string("\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46\x02\x00\x21\x01\x16\x00\x00"
                 "\x00\x74\x2f\xe5\xa3\x01\x00\x03\x3c\x67\x3e\x0a\x00\x55\x03\x41\xf1\xf8\xb1"
                 "\x26\x57\x00\x01\x1c\x04\x6f\x2c\x9c\xc1\x1f\xb6\xf3\x7d\x01\x00\x00\x00\x00"
                 "\x04\x59\x5a",
                 60),
     false},
    {"zstd", "doc.xml.zst", std::string("\x28\xb5\x2f\xfd\x00\x58\x21\x00\x00\x3c\x67\x3e\x0a", 13),
     false},
};

TEST(Decompress, ReadsEachFormatFromAFileAndAPipe) {
    for (const Compressed& document : compressed) {
        SCOPED_TRACE(document.format);
        const TempDir dir;
        dir.write(document.name, document.bytes);
        // Where the build lacks the format, the same runs check the refusal instead: no listing, a
        // message that names the format, and status 1.
        const bool readable = document.onWindows || !windowsProgram();
        const std::string refusal = std::string(" is compressed with ") + document.format +
                                    ", which this build cannot read!\n\n";
        RunOptions options;
        options.arguments = {"-z", document.name};
        RunResult result = runProgram(dir.path, options);
        EXPECT_EQ(result.out, readable ? openTag("g") : "");
        EXPECT_EQ(result.err, readable ? "" : "File " + std::string(document.name) + refusal);
        EXPECT_EQ(result.status, readable ? 0 : 1);

        options.arguments = {"--decompress", "-"};
        options.input = RunOptions::Input::Bytes;
        options.inputBytes = document.bytes;
        // Tells runProgram to expect no pause prompt at the end of standard output in the runs
        // that read standard input.
        options.windowsPause = false;
        result = runProgram(dir.path, options);
        EXPECT_EQ(result.out, readable ? openTag("g") : "");
        EXPECT_EQ(result.err, readable ? "" : "Standard input" + refusal);

        // without -z every byte is listed as it is
        options.arguments = {"-"};
        // The options still carry the compressed bytes as standard input; only the arguments have
        // changed.
        result = runProgram(dir.path, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.out, openTag("g"));
    }
}

TEST(Decompress, ConcatenatedStreamsAreOneDocument) {
    const TempDir dir;
    dir.write("twice.gz", compressed[0].bytes + compressed[0].bytes);
    RunOptions options;
    options.arguments = {"-z", "twice.gz"};
    const RunResult result = runProgram(dir.path, options);
    EXPECT_EQ(result.out, openTag("g") + record("g", "open tag", 6, 1, 3));
    EXPECT_EQ(result.status, 0);
}

// In each case the compressed text itself is whole and only what follows it is wrong. The record
// must therefore be listed before the error, from a file and from a pipe alike.
TEST(Decompress, DamagedStreamListsWhatCameBeforeThenFails) {
    const std::string& gzip = compressed[0].bytes;
    std::string badCheck = gzip;
    // A gzip stream ends with a 4-byte CRC and a 4-byte length. Of these 24 bytes the CRC takes
    // indexes 16 to 19, so index 18 lies within it. Cutting off the last 8 bytes, as the first
    // case does, removes both fields.
    badCheck[gzip.size() - 6] ^= 1;  // in the CRC of the text, which is whole
    const struct {
        const char* name;
        std::string bytes;
    } damaged[] = {
        {"without its trailer", gzip.substr(0, gzip.size() - 8)},
        {"with a wrong check", badCheck},
        {"followed by bytes that start no stream", gzip + "junk"},
    };
    for (const auto& document : damaged) {
        SCOPED_TRACE(document.name);
        const TempDir dir;
        dir.write("bad doc.gz", document.bytes);
        RunOptions options;
        options.arguments = {"-z", "bad doc.gz"};
        RunResult result = runProgram(dir.path, options);
        EXPECT_EQ(result.out, openTag("g"));
        EXPECT_EQ(result.err, "Cannot read file 'bad doc.gz'!\n\n");
        EXPECT_EQ(result.status, 1);

        options.arguments = {"-z", "-"};
        options.input = RunOptions::Input::Bytes;
        options.inputBytes = document.bytes;
        options.windowsPause = false;
        result = runProgram(dir.path, options);
        EXPECT_EQ(result.out, openTag("g"));
        EXPECT_EQ(result.err, "Cannot read standard input!\n\n");
        EXPECT_EQ(result.status, 1);
    }
}

// A run whose standard error is a terminal and whose listing goes to a file, reading a
// document from a pipe that stays silent for longer than a second half way: what the
// terminal showed, and the listing.
struct ProgressRun {
    std::string terminal;
    std::string listing;
    // Stays -1 when the run could not be set up or the program did not exit normally.
    int status = -1;
};

// Forks the program with a pipe as standard input, a file as standard output and a pseudo-terminal
// as standard error. A thread feeds the pipe while this one collects what reaches the terminal's
// master side; the listing is read once the program has ended.
ProgressRun runWithProgressOnTerminal(const TempDir& dir, std::vector<std::string> arguments,
                                      const std::string& half) {
    ProgressRun result;
    int master = -1;
    int slave = -1;
    int input[2] = {-1, -1};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0 || pipe(input) != 0) {
        ADD_FAILURE() << "no terminal or pipe for the run";
        return result;
    }
    const std::filesystem::path listing = dir.path / "listing";
    // Built before the fork, so that the child has only descriptors to arrange. `words` must
    // outlive `argv`, whose pointers lead into its strings.
    std::vector<std::string> words{programPath().string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    const std::vector<char*> argv = execArguments(words);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(input[0], STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        // While the child itself held a write end, its standard input would never come to an end.
        close(input[1]);
        close(master);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit leaves the test process's exit handlers and buffered
        // output, copied by the fork, alone.
        _exit(127);
    }
    close(input[0]);
    // With this copy closed, the program's side holds the terminal's last open descriptors, so its
    // exit ends the reading loop below.
    close(slave);
    // A thread of its own, because a half can exceed what the pipe holds: writing it here would
    // block while nobody read the terminal. It starts after the fork, so the child is not forked
    // from a process already running it.
    std::thread feeder([&] {
        const auto put = [&](const std::string& bytes) {
            for (std::size_t at = 0; at < bytes.size();) {
                // A write may take only part of the bytes, so the loop goes on from where the last
                // one stopped.
                const ssize_t count = write(input[1], bytes.data() + at, bytes.size() - at);
                if (count <= 0) {
                    return;
                }
                at += static_cast<std::size_t>(count);
            }
        };
        put(half);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        put(half);
        close(input[1]);
    });
    // what the terminal shows, until the program has closed it
    while (true) {
        pollfd terminal{master, POLLIN, 0};
        // Gives up after 30 seconds in which the terminal shows nothing.
        if (poll(&terminal, 1, 30000) <= 0) {
            break;
        }
        char chunk[256];
        const ssize_t count = read(master, chunk, sizeof chunk);
        // The normal end too: on Linux, reading the master fails with EIO once no process holds
        // the slave.
        if (count <= 0) {
            break;
        }
        result.terminal.append(chunk, static_cast<std::size_t>(count));
    }
    // The thread uses `input` and `half` by reference, so it must finish before this function
    // returns.
    feeder.join();
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    // Closed only after the program has ended; closing it earlier would hang up the terminal under
    // its standard error.
    close(master);
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    result.listing = readBytes(listing);
    return result;
}

TEST(Progress, ShowsOnTheTerminalOfStandardErrorAloneAndIsErased) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a POSIX terminal";
    }
    const TempDir dir;
    // more than a block of the reader in each half, so that a block ends after the pause
    const std::string half = repeat("<a x='1'>text</a>\n", 20000);
    std::string erased(42, ' ');  // a carriage return, the line blanked, another
    erased.front() = '\r';
    erased.back() = '\r';

    const ProgressRun shown = runWithProgressOnTerminal(dir, {"-"}, half);
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.terminal.find(" read, "), std::string::npos) << shown.terminal;
    // The blanking must be the last thing shown: 40 spaces between two carriage returns, which
    // leaves the cursor at the start of an empty line.
    EXPECT_TRUE(shown.terminal.ends_with(erased)) << shown.terminal;
    // A line feed would move the progress to a new line, where the carriage return could no longer
    // reach the old text to erase it.
    EXPECT_EQ(shown.terminal.find('\n'), std::string::npos) << shown.terminal;
    RunOptions plain;
    plain.arguments = {"-"};
    plain.input = RunOptions::Input::File;
    plain.inputFile = dir.write("whole.xml", half + half);
    // The same text read from a file, without the pause or a terminal, must give the same listing:
    // progress leaves no trace in it.
    EXPECT_EQ(shown.listing, runProgram(dir.path, plain).out);

    const ProgressRun hidden = runWithProgressOnTerminal(dir, {"--no-progress", "-"}, half);
    EXPECT_EQ(hidden.status, 0);
    EXPECT_EQ(hidden.terminal, "");
    EXPECT_EQ(hidden.listing, shown.listing);
}

}  // namespace
