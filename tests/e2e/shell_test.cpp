// The program among other shell tools: writing to a file with -o, refusing to read the
// file it writes, and reading compressed documents with -z.
#include "compressed_documents.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <pty.h>
#include <random>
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

// The file is opened when the first document is about to be listed: when none is, as
// `xmllex -o notes.xml` typed for `xmllex notes.xml` in a folder without test.xml, it is
// left as it was (no header, no totals) or not made at all.
TEST_F(Output, IsLeftAsItWasWhenNoDocumentIsListed) {
    const std::string kept(10000, 'x');
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        std::string err;
    } runs[] = {
        {"no document named", {"-o", "out.txt"}, "Cannot open file test.xml!\n\n"},
        {"a missing compressed one",
         {"-z", "-o", "out.txt", "missing.gz"},
         "Cannot open file missing.gz!\n\n"},
        {"tab-separated, with its header",
         {"--format=tsv", "-o", "out.txt", "missing.xml"},
         "Cannot open file missing.xml!\n\n"},
        {"counts, with their totals",
         {"--count", "--format=json", "-o", "out.txt", "m1.xml", "m2.xml"},
         "Cannot open file m1.xml!\n\nCannot open file m2.xml!\n\n"},
        {"the output file, then a missing one",
         {"-o", "out.txt", "out.txt", "missing.xml"},
         "Input file out.txt is the output file!\n\nCannot open file missing.xml!\n\n"},
    };
    for (const auto& row : runs) {
        SCOPED_TRACE(row.name);
        const RunResult result = run(row.arguments);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, row.err);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(readBytes(dir.path / "out.txt"), kept);
    }
    const RunResult unmade = run({"-o", "new.txt", "missing.xml"});
    EXPECT_EQ(unmade.status, 1);
    EXPECT_FALSE(std::filesystem::exists(dir.path / "new.txt"));
    // the first document that is listed opens it
    const RunResult later = run({"--format=tsv", "-o", "out.txt", "missing.xml", "a.xml"});
    EXPECT_EQ(later.err, "Cannot open file missing.xml!\n\n");
    EXPECT_EQ(later.status, 1);
    EXPECT_EQ(asWritten(readBytes(dir.path / "out.txt")),
              "file\tkind\tposition\tline\tcolumn\tstart\ttext\na.xml\topen tag\t2\t0\t2\t1\ta\n");
}

// "Cannot write to file FILE!" says that FILE could not be made; a write that fails once it
// is open (a full disk) is the listing's failure, as on standard output.
TEST_F(Output, ThatFailsOnceOpenIsTheListingsFailure) {
    if (windowsProgram()) {
        GTEST_SKIP() << "a full device is a POSIX thing";
    }
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        const RunResult result = run({"-j", jobs, "-o", "/dev/full", "a.xml"});
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Cannot write the listing!\n\n");
        EXPECT_EQ(result.status, 1);
    }
}

TEST(Decompress, ReadsEachFormatFromAFileAndAPipe) {
    for (const CompressedDocument& document : compressedDocuments) {
        SCOPED_TRACE(document.format);
        const TempDir dir;
        dir.write(document.name, document.bytes);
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
        options.windowsPause = false;
        options.expectedOutputSize = readable ? openTag("g").size() : 0;
        result = runProgram(dir.path, options);
        EXPECT_EQ(result.out, readable ? openTag("g") : "");
        EXPECT_EQ(result.err, readable ? "" : "Standard input" + refusal);

        // without -z every byte is listed as it is
        options.arguments = {"-"};
        options.expectedOutputSize.reset();
        result = runProgram(dir.path, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_NE(result.out, openTag("g"));
    }
}

TEST(Decompress, ConcatenatedStreamsAreOneDocument) {
    const TempDir dir;
    dir.write("twice.gz", compressedDocuments[0].bytes + compressedDocuments[0].bytes);
    RunOptions options;
    options.arguments = {"-z", "twice.gz"};
    const RunResult result = runProgram(dir.path, options);
    EXPECT_EQ(result.out, openTag("g") + record("g", "open tag", 6, 1, 3));
    EXPECT_EQ(result.status, 0);
}

TEST(Decompress, DamagedStreamListsWhatCameBeforeThenFails) {
    const std::string& gzip = compressedDocuments[0].bytes;
    std::string badCheck = gzip;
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

// An install without the libraries the package recommends: the format and the library are
// named, and the run goes on with the next document.
TEST(Decompress, CodecLibraryThatCannotBeLoadedIsNamed) {
    if (const char* const why = whyNoInjectedFaults()) {
        GTEST_SKIP() << why;
    }
    for (const CompressedDocument& document : compressedDocuments) {
        SCOPED_TRACE(document.format);
        const TempDir dir;
        dir.write(document.name, document.bytes);
        dir.write("plain.xml", "<p>\n");
        const std::string cannot = std::string(" is compressed with ") + document.format +
                                   ", but " + document.library + " cannot be loaded!\n\n";
        RunOptions options;
        options.environment = {"LD_PRELOAD=" XMLLEX_IO_FAULTS,
                               std::string("XMLLEX_FAIL_DLOPEN=") + document.library};
        options.arguments = {"-z", "--no-filename", document.name, "plain.xml"};
        RunResult result = runProgram(dir.path, options);
        EXPECT_EQ(result.out, openTag("p"));
        EXPECT_EQ(result.err, "File " + std::string(document.name) + cannot);
        EXPECT_EQ(result.status, 1);

        options.arguments = {"-z", "-"};
        options.input = RunOptions::Input::Bytes;
        options.inputBytes = document.bytes;
        result = runProgram(dir.path, options);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "Standard input" + cannot);
        EXPECT_EQ(result.status, 1);
    }
}

// Without -z a compressed document is listed as the bytes it is, and a hint follows it, the
// same from a file and a pipe at every number of jobs (the workers' reads included).
TEST(Decompress, WithoutDecompressIsListedAsItIsAndHinted) {
    for (const CompressedDocument& document : compressedDocuments) {
        SCOPED_TRACE(document.format);
        const TempDir dir;
        dir.write(document.name, document.bytes);
        const std::string hint = std::string(" looks compressed with ") + document.format +
                                 ": -z lists what it holds.\n\n";
        RunOptions options;
        options.arguments = {document.name};
        const RunResult one = runProgram(dir.path, options);
        EXPECT_EQ(one.err, "File " + std::string(document.name) + hint);
        EXPECT_EQ(one.status, 0);
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(jobs);
            options.environment = {"XMLLEX_PIECE_SIZE=8"};
            options.arguments = {"-j", jobs, document.name};
            options.input = RunOptions::Input::Null;
            options.windowsPause = true;
            RunResult result = runProgram(dir.path, options);
            EXPECT_EQ(result.out, one.out);
            EXPECT_EQ(result.err, one.err);
            EXPECT_EQ(result.status, 0);

            options.arguments = {"-j", jobs, "-"};
            options.input = RunOptions::Input::Bytes;
            options.inputBytes = document.bytes;
            options.windowsPause = false;
            result = runProgram(dir.path, options);
            EXPECT_EQ(result.out, one.out);
            EXPECT_EQ(result.err, "Standard input" + hint);
            EXPECT_EQ(result.status, 0);
        }
    }
}

// The hint comes after the document's own message: what was read of it is listed first.
TEST(Decompress, HintFollowsAFailedRead) {
    if (const char* const why = whyNoInjectedFaults()) {
        GTEST_SKIP() << why;
    }
    const CompressedDocument& gzip = compressedDocuments[0];
    const TempDir dir;
    dir.write(gzip.name, gzip.bytes);
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        RunOptions options;
        options.environment = {"LD_PRELOAD=" XMLLEX_IO_FAULTS, "XMLLEX_FAIL_READ_AFTER=12",
                               "XMLLEX_PIECE_SIZE=8"};
        options.arguments = {"-j", jobs, gzip.name};
        const RunResult result = runProgram(dir.path, options);
        EXPECT_EQ(result.err,
                  "Cannot read file doc.xml.gz!\n\n"
                  "File doc.xml.gz looks compressed with gzip: -z lists what it holds.\n\n");
        EXPECT_EQ(result.status, 1);
    }
}

// Only a format's whole signature makes it that format: a text that merely starts like one
// is read as it is, as without -z.
TEST(Decompress, TextThatStartsLikeAFormatIsReadAsItIs) {
    const std::string texts[] = {
        "BZhello <a x=\"1\">t</a>\n",  // bzip2's "BZh" needs a block size, 1 to 9
        "BZh0<a/>",
        "\x1f<a/>",
        std::string("\xfd") + "7zXZ<a/>",  // xz's signature ends in a NUL
        "\x28\xb5\x2f<a/>",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const TempDir dir;
        dir.write("doc.xml", text);
        RunOptions options;
        options.arguments = {"doc.xml"};
        const RunResult plain = runProgram(dir.path, options);
        ASSERT_EQ(plain.status, 0);
        ASSERT_NE(plain.out, "");
        EXPECT_EQ(plain.err, "");  // nor does it look compressed
        options.arguments = {"-z", "doc.xml"};
        RunResult result = runProgram(dir.path, options);
        EXPECT_EQ(result.out, plain.out);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);

        options.arguments = {"-z", "-"};
        options.input = RunOptions::Input::Bytes;
        options.inputBytes = text;
        options.windowsPause = false;
        options.expectedOutputSize = plain.out.size();
        result = runProgram(dir.path, options);
        EXPECT_EQ(result.out, plain.out);
        EXPECT_EQ(result.status, 0);
    }
}

// A zstd frame's window as its header declares it: a frame from a pipe declares the most
// its compressor allowed, whatever the text's size, up to 2 GiB (`zstd --long=31`).
TEST(Decompress, ZstdWindowsUpTo2GiBAreRead) {
    if (windowsProgram()) {
        GTEST_SKIP() << "the Windows build reads gzip alone";
    }
    const struct {
        const char* name;
        char descriptor;  // the window's exponent (log - 10) and eighths, in the frame header
        bool listed;
    } windows[] = {
        {"128 MiB", '\x88', true}, {"256 MiB", '\x90', true},
        {"2 GiB", '\xa8', true},   {"2 GiB and an eighth", '\xa9', false},
        {"4 GiB", '\xb0', false},
    };
    for (const auto& window : windows) {
        SCOPED_TRACE(window.name);
        const TempDir dir;
        // one raw block of "<g>\n", the last, in a frame of no declared size
        dir.write("doc.zst", std::string("\x28\xb5\x2f\xfd\x00", 5) + window.descriptor +
                                 std::string("\x21\x00\x00<g>\n", 7));
        RunOptions options;
        options.arguments = {"-z", "doc.zst"};
        RunResult result = runProgram(dir.path, options);
        EXPECT_EQ(result.out, window.listed ? openTag("g") : "");
        EXPECT_EQ(result.err, window.listed ? "" : "Cannot read file doc.zst!\n\n");
        EXPECT_EQ(result.status, window.listed ? 0 : 1);
        // memory is the bound
        if (window.listed && whyNoMemoryLimit() == nullptr) {
            options.addressSpaceLimit = std::size_t{1} << 30;
            result = runProgram(dir.path, options);
            EXPECT_EQ(result.out, window.descriptor == '\xa8' ? "" : openTag("g"));
            EXPECT_EQ(result.err, window.descriptor == '\xa8' ? "Not enough memory!\n\n" : "");
        }
    }
}

// A compressed document larger than the decoder's input buffer (64 KiB), as the formats'
// own tools write it: incompressible bytes, so that the compressed stream is larger still.
TEST(Decompress, DocumentLargerThanTheInputBufferIsListedWhole) {
    const TempDir dir;
    std::mt19937 random(37);
    std::string bytes(std::size_t{200} << 10, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    dir.write("doc.xml", bytes);
    RunOptions plain;
    plain.arguments = {"doc.xml"};
    const std::string listing = runProgram(dir.path, plain).out;
    const struct {
        const char* format;
        const char* command;  // which writes doc.xml compressed to standard output
        bool onWindows;
    } tools[] = {
        {"gzip", "gzip -c -n doc.xml", true},
        {"bzip2", "bzip2 -c doc.xml", false},
        {"xz", "xz -c doc.xml", false},
        {"zstd", "zstd -q -c doc.xml", false},
    };
    for (const auto& tool : tools) {
        SCOPED_TRACE(tool.format);
        if (windowsProgram() && !tool.onWindows) {
            continue;
        }
        const std::string command =
            "cd '" + dir.path.string() + "' && " + tool.command + " >doc.compressed";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        ASSERT_GT(std::filesystem::file_size(dir.path / "doc.compressed"), 128U * 1024);
        RunOptions options;
        options.arguments = {"-z", "doc.compressed"};
        RunResult result = runProgram(dir.path, options);
        EXPECT_TRUE(result.out == listing) << "the listing differs";
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        // through the pipeline's reading thread, in pieces smaller than the buffer
        options.arguments = {"-z", "-j", "3", "-"};
        options.environment = {"XMLLEX_PIECE_SIZE=10000"};
        options.input = RunOptions::Input::File;
        options.inputFile = dir.path / "doc.compressed";
        options.windowsPause = false;
        options.expectedOutputSize = listing.size();
        result = runProgram(dir.path, options);
        EXPECT_TRUE(result.out == listing) << "the listing differs";
        EXPECT_EQ(result.status, 0);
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
