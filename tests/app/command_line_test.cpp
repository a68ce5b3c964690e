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
    unsigned jobs = 1;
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
        EXPECT_EQ(commandLine.jobs, GetParam().jobs);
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
                 secondFile},
        ParseRow{"ShortJobs", {"-j", "4", "a.xml"}, Action::List, "a.xml", false, "", 4},
        ParseRow{"LongJobsSeparate", {"--jobs", "12"}, Action::List, "test.xml", false, "", 12},
        ParseRow{"LongJobsJoined", {"--jobs=2", "-"}, Action::List, "-", true, "", 2},
        ParseRow{"JobsPerCore", {"--jobs=0"}, Action::List, "test.xml", false, "", 0},
        ParseRow{"LastJobsCounts", {"-j", "2", "--jobs=7"}, Action::List, "test.xml", false, "", 7},
        // the number is the argument after -j, whatever it looks like
        ParseRow{"JobsTakesDashedArgument",
                 {"-j", "--help"},
                 Action::UsageError,
                 "",
                 false,
                 "Invalid number of jobs '--help'."},
        ParseRow{"JobsAfterEndIsAName", {"--", "-j"}, Action::List, "-j", false, ""},
        ParseRow{"JobsAtTheEnd",
                 {"a.xml", "-j"},
                 Action::UsageError,
                 "",
                 false,
                 "Option '-j' needs a number of jobs."},
        ParseRow{"JobsEmpty",
                 {"--jobs="},
                 Action::UsageError,
                 "",
                 false,
                 "Option '--jobs' needs a number of jobs."},
        ParseRow{"JobsNegative",
                 {"--jobs=-2"},
                 Action::UsageError,
                 "",
                 false,
                 "Invalid number of jobs '-2'."},
        ParseRow{"JobsWithSign",
                 {"-j", "+2"},
                 Action::UsageError,
                 "",
                 false,
                 "Invalid number of jobs '+2'."},
        ParseRow{"JobsNotANumber",
                 {"--jobs", "many"},
                 Action::UsageError,
                 "",
                 false,
                 "Invalid number of jobs 'many'."},
        ParseRow{"JobsWithTrailingText",
                 {"--jobs=4x"},
                 Action::UsageError,
                 "",
                 false,
                 "Invalid number of jobs '4x'."},
        ParseRow{"JobsBeyondAnyCount",
                 {"-j", "99999999999999999999"},
                 Action::UsageError,
                 "",
                 false,
                 "Invalid number of jobs '99999999999999999999'."},
        ParseRow{"JobsErrorDecidesBeforeHelp",
                 {"-j", "x", "--help"},
                 Action::UsageError,
                 "",
                 false,
                 "Invalid number of jobs 'x'."},
        ParseRow{"HelpDecidesBeforeJobsError", {"--help", "-j", "x"}, Action::Help, "", false, ""},
        // options cannot be joined: the number is not part of -j
        ParseRow{"JobsJoinedToShortOption",
                 {"-j4"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown option '-j4'."}),
    [](const testing::TestParamInfo<ParseRow>& info) { return info.param.name; });

// --format: which format, and what a wrong one says; the rest of the line as without it.
struct FormatRow {
    const char* name;
    std::vector<const char*> arguments;
    Action action;
    Format format;
    std::string fileName;
    std::string usageError;
};

void PrintTo(const FormatRow& row, std::ostream* out) { *out << row.name; }

class ParseFormat : public testing::TestWithParam<FormatRow> {};

TEST_P(ParseFormat, GivesTheFormat) {
    std::vector<const char*> argv{"xmllex"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const CommandLine commandLine = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(commandLine.action, GetParam().action);
    EXPECT_EQ(commandLine.usageError, GetParam().usageError);
    if (GetParam().action == Action::List) {
        EXPECT_EQ(commandLine.format, GetParam().format);
        EXPECT_EQ(commandLine.fileName, GetParam().fileName);
    }
}

const std::string takesListingOrJson = "'; --format takes listing or json.";

INSTANTIATE_TEST_SUITE_P(
    Arguments, ParseFormat,
    testing::Values(
        FormatRow{"Default", {"a.xml"}, Action::List, Format::Listing, "a.xml", ""},
        FormatRow{"JsonJoined", {"--format=json"}, Action::List, Format::Json, "test.xml", ""},
        FormatRow{
            "JsonSeparate", {"--format", "json", "a.xml"}, Action::List, Format::Json, "a.xml", ""},
        FormatRow{"AfterFile", {"a.xml", "--format=json"}, Action::List, Format::Json, "a.xml", ""},
        FormatRow{
            "ListingNamed", {"--format=listing"}, Action::List, Format::Listing, "test.xml", ""},
        FormatRow{"LastWins",
                  {"--format=json", "--format", "listing"},
                  Action::List,
                  Format::Listing,
                  "test.xml",
                  ""},
        // the value is the next argument, whatever it looks like
        FormatRow{"ValueIsNeverAFile",
                  {"--format", "a.xml"},
                  Action::UsageError,
                  Format::Listing,
                  "",
                  "Unknown format 'a.xml" + takesListingOrJson},
        FormatRow{"ValueIsNeverAnOption",
                  {"--format", "--help"},
                  Action::UsageError,
                  Format::Listing,
                  "",
                  "Unknown format '--help" + takesListingOrJson},
        FormatRow{"AfterEndIsAName",
                  {"--", "--format=json"},
                  Action::List,
                  Format::Listing,
                  "--format=json",
                  ""},
        FormatRow{"Unknown",
                  {"--format=xml"},
                  Action::UsageError,
                  Format::Listing,
                  "",
                  "Unknown format 'xml" + takesListingOrJson},
        FormatRow{"CaseCounts",
                  {"--format=JSON"},
                  Action::UsageError,
                  Format::Listing,
                  "",
                  "Unknown format 'JSON" + takesListingOrJson},
        FormatRow{"Empty",
                  {"--format="},
                  Action::UsageError,
                  Format::Listing,
                  "",
                  "Unknown format '" + takesListingOrJson},
        FormatRow{"Missing",
                  {"--format"},
                  Action::UsageError,
                  Format::Listing,
                  "",
                  "Option '--format' needs a value: listing or json."},
        FormatRow{"NotAPrefix",
                  {"--formats=json"},
                  Action::UsageError,
                  Format::Listing,
                  "",
                  "Unknown option '--formats=json'."},
        FormatRow{"WrongBeforeHelp",
                  {"--format=x", "--help"},
                  Action::UsageError,
                  Format::Listing,
                  "",
                  "Unknown format 'x" + takesListingOrJson},
        FormatRow{
            "HelpBeforeWrong", {"--help", "--format=x"}, Action::Help, Format::Listing, "", ""}),
    [](const testing::TestParamInfo<FormatRow>& info) { return info.param.name; });

}  // namespace
