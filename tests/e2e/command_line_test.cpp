// The command line as users type it: which document is listed, what the options print,
// and the exact streams and status of each.
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The documents every run finds in its working directory, each of one open tag that
// shows which one was listed.
void prepare(const TempDir& dir) {
    dir.write("test.xml", "<t>\n");
    dir.write("other.xml", "<o>\n");
    dir.write("-odd-name.xml", "<d>\n");
    dir.write("input.xml", "<i>\n");
    std::filesystem::create_directory(dir.path / "sub");
}

std::string openTag(const std::string& name) { return record(name, "open tag", 2, 0, 2); }

std::string jsonOpenTag(const std::string& name) {
    return R"({"kind":"open tag","text":")" + name +
           R"(","position":2,"line":0,"column":2,"start":1})" + "\n";
}

const std::string help =
    "Usage: xmllex [OPTION]... [FILE]\n"
    "Lists the lexemes of an XML document: open and close tag names, attribute names,\n"
    "attribute values and inner text, each with the position, line and column of the\n"
    "character that completed it.\n"
    "\n"
    "With no FILE, reads test.xml in the working directory; with FILE -, reads standard "
    "input.\n"
    "The listing is the same whatever the number of jobs.\n"
    "\n"
    "Options:\n"
    "      --format=FORMAT  listing (the default) or json, JSON Lines for tools\n"
    "  -j, --jobs=N         list with N jobs in parallel, 0 for one per core (default 1)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "  --                   end the options: the next argument is the FILE\n"
    "\n"
    "With --format=json each record is one line, an object with the fields kind (the\n"
    "listing's Type), text, position, line, column (the Symbol number) and start (the\n"
    "index of the text's first character); a text that is not UTF-8 also has bytes,\n"
    "its exact bytes in hexadecimal.\n"
    "\n"
    "Exit status:\n"
    "  0  the document was listed\n"
    "  1  the document could not be read or the listing could not be written\n"
    "  2  the command line was wrong\n";

const std::string hint = "Try 'xmllex --help' for more information.\n\n";

struct CommandRow {
    const char* name;
    std::vector<std::string> arguments;
    RunOptions::Input from;
    std::string input;  // the bytes for Input::Bytes, the file's name for Input::File
    std::string out;
    std::string err;
    int status;
    bool pauses;  // on Windows: the command interpreter's pause follows
};

void PrintTo(const CommandRow& row, std::ostream* out) { *out << row.name; }

class CommandLine : public testing::TestWithParam<CommandRow> {};

TEST_P(CommandLine, GivesExactlyItsStreamsAndStatus) {
    const CommandRow& row = GetParam();
    const TempDir dir;
    prepare(dir);
    RunOptions options;
    options.arguments = row.arguments;
    options.input = row.from;
    options.inputBytes = row.input;
    options.inputFile = dir.path / row.input;
    options.windowsPause = row.pauses;
    const RunResult run = runProgram(dir.path, options);
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.status, row.status);
}

using Input = RunOptions::Input;

INSTANTIATE_TEST_SUITE_P(
    Runs, CommandLine,
    testing::Values(
        CommandRow{"NoOperand", {}, Input::Null, "", openTag("t"), "", 0, true},
        CommandRow{"File", {"other.xml"}, Input::Null, "", openTag("o"), "", 0, true},
        CommandRow{
            "FileInFolder", {"sub/../other.xml"}, Input::Null, "", openTag("o"), "", 0, true},
        CommandRow{"DashFromPipe", {"-"}, Input::Bytes, "<p>\n", openTag("p"), "", 0, false},
        // in binary: a CR LF is folded by the reader alone, and Ctrl-Z does not end the input
        CommandRow{"DashKeepsEveryByte",
                   {"-"},
                   Input::Bytes,
                   "<a>\r\x1a\r\n</a>",
                   record("a", "open tag", 2, 0, 2) + record("\r\x1a", "inner text", 6, 1, 1) +
                       record("a", "close tag", 9, 1, 4),
                   "",
                   0,
                   false},
        CommandRow{"DashFromFile", {"-"}, Input::File, "input.xml", openTag("i"), "", 0, false},
        CommandRow{
            "EndOfOptions", {"--", "-odd-name.xml"}, Input::Null, "", openTag("d"), "", 0, true},
        CommandRow{"MissingFile",
                   {"missing.xml"},
                   Input::Null,
                   "",
                   "",
                   "Cannot open file missing.xml!\n\n",
                   1,
                   true},
        // the name quoted for the shell: no line feed or escape sequence reaches the terminal
        CommandRow{"MissingFileWithControls",
                   {"no\nsuch\x1b[31mRED.xml"},
                   Input::Null,
                   "",
                   "",
                   "Cannot open file 'no'$'\\n''such'$'\\033''[31mRED.xml'!\n\n",
                   1,
                   true},
        CommandRow{"Directory", {"sub"}, Input::Null, "", "", "Cannot open file sub!\n\n", 1, true},
        CommandRow{"ShortHelp", {"-h"}, Input::Null, "", help, "", 0, false},
        CommandRow{"LongHelp", {"--help"}, Input::Null, "", help, "", 0, false},
        CommandRow{
            "Version", {"--version"}, Input::Null, "", "xmllex " XMLLEX_VERSION "\n", "", 0, false},
        CommandRow{"UnknownOption",
                   {"--verbose"},
                   Input::Null,
                   "",
                   "",
                   "Unknown option '--verbose'.\n" + hint,
                   2,
                   false},
        CommandRow{"Json", {"--format=json"}, Input::Null, "", jsonOpenTag("t"), "", 0, true},
        CommandRow{"JsonOfFile",
                   {"--format", "json", "other.xml"},
                   Input::Null,
                   "",
                   jsonOpenTag("o"),
                   "",
                   0,
                   true},
        CommandRow{"JsonFromPipe",
                   {"-", "--format=json"},
                   Input::Bytes,
                   "<p>\n",
                   jsonOpenTag("p"),
                   "",
                   0,
                   false},
        CommandRow{
            "ListingNamed", {"--format=listing"}, Input::Null, "", openTag("t"), "", 0, true},
        CommandRow{"JsonOfMissingFile",
                   {"--format=json", "missing.xml"},
                   Input::Null,
                   "",
                   "",
                   "Cannot open file missing.xml!\n\n",
                   1,
                   true},
        CommandRow{"UnknownFormat",
                   {"--format=xml"},
                   Input::Null,
                   "",
                   "",
                   "Unknown format 'xml'; --format takes listing or json.\n" + hint,
                   2,
                   false},
        CommandRow{"FormatWithoutValue",
                   {"other.xml", "--format"},
                   Input::Null,
                   "",
                   "",
                   "Option '--format' needs a value: listing or json.\n" + hint,
                   2,
                   false},
        CommandRow{"TwoOperands",
                   {"other.xml", "test.xml"},
                   Input::Null,
                   "",
                   "",
                   "Only one FILE can be given; 'test.xml' is a second.\n" + hint,
                   2,
                   false},
        CommandRow{"Jobs", {"-j", "3", "other.xml"}, Input::Null, "", openTag("o"), "", 0, true},
        CommandRow{"JobsPerCoreFromPipe",
                   {"--jobs=0", "-"},
                   Input::Bytes,
                   "<p>\n",
                   openTag("p"),
                   "",
                   0,
                   false},
        CommandRow{"JobsWithoutNumber",
                   {"other.xml", "--jobs"},
                   Input::Null,
                   "",
                   "",
                   "Option '--jobs' needs a number of jobs.\n" + hint,
                   2,
                   false},
        CommandRow{"JobsNotANumber",
                   {"-j", "-1", "other.xml"},
                   Input::Null,
                   "",
                   "",
                   "Invalid number of jobs '-1'.\n" + hint,
                   2,
                   false}),
    [](const testing::TestParamInfo<CommandRow>& info) { return info.param.name; });

TEST(CommandLineOutput, HelpOrVersionThatCannotBeWrittenFails) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const TempDir dir;
        RunOptions options;
        options.arguments = {option};
        options.outputFile = "/dev/full";
        const RunResult run = runProgram(dir.path, options);
        EXPECT_EQ(run.err, "Cannot write to standard output!\n\n");
        EXPECT_EQ(run.status, 1);
    }
}

}  // namespace
