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
