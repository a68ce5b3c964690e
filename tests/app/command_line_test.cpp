// The command line: which action, which document, which usage error.
#include "command_line.hpp"
#include "xmllex/lexer.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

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
    Format format = Format::Listing;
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
        EXPECT_EQ(commandLine.fileNames.front(), GetParam().fileName);
        EXPECT_EQ(commandLine.fileNames.front() == "-", GetParam().standardInput);
        EXPECT_EQ(commandLine.jobs, GetParam().jobs);
        EXPECT_EQ(commandLine.format, GetParam().format);
    }
}

const std::string takesListingOrJson = "'; --format takes listing, json or tsv.";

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
        // several FILEs: the first is listed first (the Files table has them all)
        ParseRow{"TwoFiles", {"a.xml", "b.xml"}, Action::List, "a.xml", false, ""},
        ParseRow{"ThreeFiles", {"a.xml", "b.xml", "c.xml"}, Action::List, "a.xml", false, ""},
        ParseRow{"SecondFileWithControls", {"a.xml", "b\n.xml"}, Action::List, "a.xml", false, ""},
        ParseRow{"DashFirst", {"-", "a.xml"}, Action::List, "-", true, ""},
        ParseRow{"TwoFilesAroundEnd", {"a.xml", "--", "b.xml"}, Action::List, "a.xml", false, ""},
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
        // any count is as good as the most that run
        ParseRow{"JobsBeyondAnyCount",
                 {"-j", "99999999999999999999"},
                 Action::List,
                 "test.xml",
                 false,
                 "",
                 UINT_MAX},
        ParseRow{"JobsJustBeyond32Bits",
                 {"--jobs=4294967296"},
                 Action::List,
                 "test.xml",
                 false,
                 "",
                 UINT_MAX},
        ParseRow{"JobsWithLeadingZeros", {"-j", "0003"}, Action::List, "test.xml", false, "", 3},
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
                 "Unknown option '-j4'."},
        // --format: which format, and what a wrong one says
        ParseRow{"FormatDefault", {"a.xml"}, Action::List, "a.xml", false, "", 1, Format::Listing},
        ParseRow{
            "JsonJoined", {"--format=json"}, Action::List, "test.xml", false, "", 1, Format::Json},
        ParseRow{"FormatJsonSeparate",
                 {"--format", "json", "a.xml"},
                 Action::List,
                 "a.xml",
                 false,
                 "",
                 1,
                 Format::Json},
        ParseRow{"FormatAfterFile",
                 {"a.xml", "--format=json"},
                 Action::List,
                 "a.xml",
                 false,
                 "",
                 1,
                 Format::Json},
        ParseRow{"FormatListingNamed",
                 {"--format=listing"},
                 Action::List,
                 "test.xml",
                 false,
                 "",
                 1,
                 Format::Listing},
        ParseRow{"FormatLastWins",
                 {"--format=json", "--format", "listing"},
                 Action::List,
                 "test.xml",
                 false,
                 "",
                 1,
                 Format::Listing},
        // the value is the next argument, whatever it looks like
        ParseRow{"FormatValueIsNeverAFile",
                 {"--format", "a.xml"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown format 'a.xml" + takesListingOrJson,
                 1,
                 Format::Listing},
        ParseRow{"FormatValueIsNeverAnOption",
                 {"--format", "--help"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown format '--help" + takesListingOrJson,
                 1,
                 Format::Listing},
        ParseRow{"FormatAfterEndIsAName",
                 {"--", "--format=json"},
                 Action::List,
                 "--format=json",
                 false,
                 "",
                 1,
                 Format::Listing},
        ParseRow{"FormatUnknown",
                 {"--format=xml"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown format 'xml" + takesListingOrJson,
                 1,
                 Format::Listing},
        ParseRow{"FormatCaseCounts",
                 {"--format=JSON"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown format 'JSON" + takesListingOrJson,
                 1,
                 Format::Listing},
        ParseRow{"FormatEmpty",
                 {"--format="},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown format '" + takesListingOrJson,
                 1,
                 Format::Listing},
        ParseRow{"FormatMissing",
                 {"--format"},
                 Action::UsageError,
                 "",
                 false,
                 "Option '--format' needs a value: listing, json or tsv.",
                 1,
                 Format::Listing},
        ParseRow{"FormatNotAPrefix",
                 {"--formats=json"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown option '--formats=json'.",
                 1,
                 Format::Listing},
        ParseRow{"FormatWrongBeforeHelp",
                 {"--format=x", "--help"},
                 Action::UsageError,
                 "",
                 false,
                 "Unknown format 'x" + takesListingOrJson,
                 1,
                 Format::Listing},
        ParseRow{"FormatHelpBeforeWrong",
                 {"--help", "--format=x"},
                 Action::Help,
                 "",
                 false,
                 "",
                 1,
                 Format::Listing}),
    [](const testing::TestParamInfo<ParseRow>& info) { return info.param.name; });

// The options of several documents, counts, filters and outputs: every field of the
// command line, against the defaults changed as the row says.
struct OptionRow {
    const char* name;
    std::vector<const char*> arguments;
    std::function<void(CommandLine&)> change;
};

void PrintTo(const OptionRow& row, std::ostream* out) { *out << row.name; }

class Options : public testing::TestWithParam<OptionRow> {};

TEST_P(Options, SetExactlyTheirFields) {
    std::vector<const char*> argv{"xmllex"};
    argv.insert(argv.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    const CommandLine got = parseCommandLine(static_cast<int>(argv.size()), argv.data());
    CommandLine expected;
    GetParam().change(expected);
    EXPECT_EQ(got.action, expected.action);
    EXPECT_EQ(got.usageError, expected.usageError);
    EXPECT_EQ(got.fileNames, expected.fileNames);
    EXPECT_EQ(got.format, expected.format);
    EXPECT_EQ(got.jobs, expected.jobs);
    EXPECT_EQ(got.names, expected.names);
    EXPECT_EQ(got.count, expected.count);
    EXPECT_EQ(got.kinds, expected.kinds);
    EXPECT_EQ(got.header, expected.header);
    EXPECT_EQ(got.toFile, expected.toFile);
    EXPECT_EQ(got.outputName, expected.outputName);
    EXPECT_EQ(got.decompress, expected.decompress);
    EXPECT_EQ(got.noPause, expected.noPause);
    EXPECT_EQ(got.progress, expected.progress);
}

// The kind's bit, by its code.
constexpr unsigned bit(xmllex::LexemeType type) { return 1U << static_cast<unsigned>(type); }

std::function<void(CommandLine&)> error(const std::string& reason) {
    return [reason](CommandLine& c) {
        c = CommandLine{};
        c.action = Action::UsageError;
        c.usageError = reason;
    };
}

const std::string kindList =
    "open-tag, close-tag, attribute-name, attribute-value, inner-text or none";

INSTANTIATE_TEST_SUITE_P(
    Arguments, Options,
    testing::Values(
        OptionRow{"Defaults", {}, [](CommandLine&) {}},
        OptionRow{"Files",
                  {"a.xml", "-", "--", "-b.xml", "a.xml"},
                  [](CommandLine& c) {
                      c.fileNames = {"a.xml", "-", "-b.xml", "a.xml"};
                  }},
        OptionRow{"WithFileName", {"-H"}, [](CommandLine& c) { c.names = FileNames::Shown; }},
        OptionRow{"WithFileNameLong",
                  {"--with-filename"},
                  [](CommandLine& c) { c.names = FileNames::Shown; }},
        OptionRow{"LastOfNamesCounts",
                  {"-H", "--no-filename"},
                  [](CommandLine& c) { c.names = FileNames::Hidden; }},
        OptionRow{"Count", {"--count"}, [](CommandLine& c) { c.count = true; }},
        OptionRow{"Tsv",
                  {"--format", "tsv", "--no-header"},
                  [](CommandLine& c) {
                      c.format = Format::Tsv;
                      c.header = false;
                  }},
        OptionRow{"OneKind",
                  {"--kind=open-tag"},
                  [](CommandLine& c) { c.kinds = bit(xmllex::LexemeType::OpenTag); }},
        OptionRow{"KindsListed",
                  {"--kind", "none,inner-text,attribute-value"},
                  [](CommandLine& c) {
                      c.kinds = bit(xmllex::LexemeType::None) | bit(xmllex::LexemeType::InnerText) |
                                bit(xmllex::LexemeType::AttributeValue);
                  }},
        OptionRow{"EveryKindByName",
                  {"--kind=open-tag,close-tag,attribute-name,attribute-value,inner-text,none"},
                  [](CommandLine&) {}},
        OptionRow{"LastKindCounts",
                  {"--kind=none", "--kind=close-tag"},
                  [](CommandLine& c) { c.kinds = bit(xmllex::LexemeType::CloseTag); }},
        OptionRow{"KindUnknown",
                  {"--kind=open-tag,tag"},
                  error("Unknown kind 'tag'; --kind takes " + kindList + ".")},
        OptionRow{"KindAsLabel",
                  {"--kind=open tag"},
                  error("Unknown kind 'open tag'; --kind takes " + kindList + ".")},
        OptionRow{"KindListEndsInComma",
                  {"--kind=none,"},
                  error("Unknown kind ''; --kind takes " + kindList + ".")},
        OptionRow{
            "KindEmpty", {"--kind="}, error("Option '--kind' needs a kind: " + kindList + ".")},
        OptionRow{"KindMissing",
                  {"a.xml", "--kind"},
                  error("Option '--kind' needs a kind: " + kindList + ".")},
        OptionRow{"OutputShort",
                  {"-o", "out.txt", "a.xml"},
                  [](CommandLine& c) {
                      c.toFile = true;
                      c.outputName = "out.txt";
                      c.fileNames = {"a.xml"};
                  }},
        // the value is the next argument, whatever it looks like
        OptionRow{"OutputTakesDashedName",
                  {"--output", "-x"},
                  [](CommandLine& c) {
                      c.toFile = true;
                      c.outputName = "-x";
                  }},
        OptionRow{"OutputJoined",
                  {"--output=a b"},
                  [](CommandLine& c) {
                      c.toFile = true;
                      c.outputName = "a b";
                  }},
        OptionRow{"OutputMissing", {"-o"}, error("Option '-o' needs a file name.")},
        OptionRow{"OutputEmpty", {"--output="}, error("Option '--output' needs a file name.")},
        OptionRow{"OutputJoinedToShortOption", {"-oout.txt"}, error("Unknown option '-oout.txt'.")},
        OptionRow{"Decompress", {"-z"}, [](CommandLine& c) { c.decompress = true; }},
        OptionRow{"DecompressLong", {"--decompress"}, [](CommandLine& c) { c.decompress = true; }},
        OptionRow{"ShortFlagsNotJoined", {"-zH"}, error("Unknown option '-zH'.")},
        OptionRow{"NoPause", {"--no-pause"}, [](CommandLine& c) { c.noPause = true; }},
        OptionRow{"Progress", {"--progress"}, [](CommandLine& c) { c.progress = Progress::On; }},
        OptionRow{"LastProgressCounts",
                  {"--progress", "--no-progress"},
                  [](CommandLine& c) { c.progress = Progress::Off; }},
        OptionRow{"FlagWithValue", {"--count=yes"}, error("Unknown option '--count=yes'.")},
        // a word the shell would split is quoted in the message
        OptionRow{"UnknownWithBlank", {"--no pause"}, error("Unknown option '--no pause'.")},
        OptionRow{"UnknownWithQuote", {"--it's"}, error(R"(Unknown option '--it'\''s'.)")},
        OptionRow{"NewOptionsAfterEndAreNames",
                  {"--", "-z", "--count", "-o"},
                  [](CommandLine& c) {
                      c.fileNames = {"-z", "--count", "-o"};
                  }}),
    [](const testing::TestParamInfo<OptionRow>& info) { return info.param.name; });

}  // namespace
