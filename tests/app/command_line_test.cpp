// The command line: which action, which document, which usage error.
#include "command_line.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct ParseRow {
    const char* name;
    std::vector<const char*> arguments;  // after the program's name
    Action action;
    std::string fileName;
    bool standardInput;
    std::string usageError;
};

void PrintTo(const ParseRow& row, std::ostream* out) { *out << row.name; }

class Parse : public testing::TestWithParam<ParseRow> {};

TEST_P(Parse, GivesTheActionAndTheDocument) {
    std::vector<const char*> argv{"xmllex"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const CommandLine commandLine = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(commandLine.action, GetParam().action);
    EXPECT_EQ(commandLine.usageError, GetParam().usageError);
    if (GetParam().action == Action::List) {
        EXPECT_EQ(commandLine.fileName, GetParam().fileName);
        EXPECT_EQ(commandLine.standardInput, GetParam().standardInput);
    }
}

const std::string secondFile = "Only one FILE can be given; 'b.xml' is a second.";

INSTANTIATE_TEST_SUITE_P(
    Arguments, Parse,
    testing::Values(
        ParseRow{"Nothing", {}, Action::List, "test.xml", false, ""},
        ParseRow{"File", {"notes.xml"}, Action::List, "notes.xml", false, ""},
        ParseRow{"Dash", {"-"}, Action::List, "-", true, ""},
        ParseRow{"DashAfterEnd", {"--", "-"}, Action::List, "-", true, ""},
        ParseRow{"DashedNameAfterEnd", {"--", "-odd.xml"}, Action::List, "-odd.xml", false, ""},
        ParseRow{"HelpAfterEndIsAName", {"--", "--help"}, Action::List, "--help", false, ""},
        ParseRow{"EndAfterFile", {"a.xml", "--"}, Action::List, "a.xml", false, ""},
        ParseRow{"SecondEndIsAName", {"--", "--"}, Action::List, "--", false, ""},
        ParseRow{"EmptyName", {""}, Action::List, "", false, ""},
        ParseRow{"ShortHelp", {"-h"}, Action::Help, "", false, ""},
        ParseRow{"LongHelp", {"--help"}, Action::Help, "", false, ""},
        ParseRow{"Version", {"--version"}, Action::Version, "", false, ""},
        ParseRow{"FirstOfHelpAndVersion", {"--version", "--help"}, Action::Version, "", false, ""},
        ParseRow{"HelpBeforeUnknown", {"-h", "--bogus"}, Action::Help, "", false, ""},
        ParseRow{"HelpDespiteTwoFiles", {"a.xml", "b.xml", "--help"}, Action::Help, "", false, ""},
        ParseRow{"UnknownShort", {"-x"}, Action::UsageError, "", false, "Unknown option '-x'."},
        // quoted for the shell: no escape sequence reaches the terminal
        ParseRow{"UnknownWithControls",
                 {"--\x1b[2J"},
                 Action::UsageError,
                 "",
                 false,
                 R"(Unknown option '--'$'\033''[2J'.)"},
        ParseRow{"UnknownLong",
                 {"--verbose"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown option '--verbose'."},
        ParseRow{
            "ShortOptionsJoined", {"-hh"}, Action::UsageError, "", false, "Unknown option '-hh'."},
        ParseRow{"LongOptionWithValue",
                 {"--help=all"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown option '--help=all'."},
        ParseRow{"UnknownBeforeHelp",
                 {"-x", "--help"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown option '-x'."},
        ParseRow{"UnknownAfterFile",
                 {"a.xml", "-x"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown option '-x'."},
        ParseRow{"TwoFiles", {"a.xml", "b.xml"}, Action::UsageError, "", false, secondFile},
        ParseRow{"ThreeFilesNameTheSecond",
                 {"a.xml", "b.xml", "c.xml"},
                 Action::UsageError,
                 "",
                 false,
                 secondFile},
        ParseRow{"SecondFileWithControls",
                 {"a.xml", "b\n.xml"},
                 Action::UsageError,
                 "",
                 false,
                 R"(Only one FILE can be given; 'b'$'\n''.xml' is a second.)"},
        ParseRow{"FileAndDash",
                 {"a.xml", "-"},
                 Action::UsageError,
                 "",
                 false,
                 "Only one FILE can be given; '-' is a second."},
        ParseRow{"TwoFilesAroundEnd",
                 {"a.xml", "--", "b.xml"},
                 Action::UsageError,
                 "",
                 false,
                 secondFile}),
    [](const testing::TestParamInfo<ParseRow>& info) { return info.param.name; });

}  // namespace
