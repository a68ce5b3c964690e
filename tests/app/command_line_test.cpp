// The command line: what the arguments the program accepts make it run, and what it says
// of those it refuses.
#include "command_line.hpp"
#include "xmllex/lexer.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The command line parsed from the arguments after the program's name.
CommandLine parsed(const std::vector<const char*>& arguments) {
    // The parser expects a list shaped like main's, with the program's name at index 0 and the
    // arguments from index 1 on. {"-j", "4"} is thus passed as {"xmllex", "-j", "4"} with a count
    // of 3, and a row without arguments still passes a count of 1.
    std::vector<const char*> argv{"xmllex"};
    // Copies pointers, not characters: the rows' arguments are string literals, which live as long
    // as the program does.
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // The count is what marks the end of the list, as no null pointer is added after the last
    // argument. The array of pointers lasts until this function returns, while the literals they
    // point to last longer.
    return parseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// Every field of the command line, so that a failure names the one that differs.
void expectSameFields(const CommandLine& got, const CommandLine& expected) {
    // EXPECT and not ASSERT, so that the checks go on after a mismatch and one run shows all the
    // fields that differ. A failure is reported at a line of this function, and the row it belongs
    // to is read from the test's name. A field added to CommandLine needs a line here too, or no
    // row can notice a wrong value in it.
    EXPECT_EQ(got.action, expected.action);
    // Checked for accepted rows as well: their expected text is that of a default CommandLine, so
    // a message left behind by arguments that were accepted fails the row.
    EXPECT_EQ(got.usageError, expected.usageError);
    EXPECT_EQ(got.fileNames, expected.fileNames);
    EXPECT_EQ(got.format, expected.format);
    EXPECT_EQ(got.jobs, expected.jobs);
    EXPECT_EQ(got.names, expected.names);
    EXPECT_EQ(got.count, expected.count);
    // A set of bits, so the order in which --kind lists the kinds makes no difference here.
    EXPECT_EQ(got.kinds, expected.kinds);
    EXPECT_EQ(got.header, expected.header);
    // The flag and the name are compared apart: a parser that stored the name but did not set the
    // flag would fail here, even with the right name.
    EXPECT_EQ(got.toFile, expected.toFile);
    EXPECT_EQ(got.outputName, expected.outputName);
    EXPECT_EQ(got.decompress, expected.decompress);
    EXPECT_EQ(got.noPause, expected.noPause);
    EXPECT_EQ(got.progress, expected.progress);
}

// ---- Accepted: what is run -------------------------------------------------------------

// Arguments the program takes, and what it then runs: the defaults, changed as the row says.
struct AcceptedRow {
    // Becomes the last part of the test's name, as in
    // Arguments/Accepted.RunsWhatTheyAsk/JobsPerCore. googletest takes letters, digits and
    // underscores there, and no name twice in one suite.
    const char* name;
    // Without the program's name, which parsed() puts in front.
    std::vector<const char*> arguments;
    // Applied to a default CommandLine to make the expected one. It has to hold a function, since
    // calling an empty std::function throws; a row that expects the defaults passes `unchanged`.
    std::function<void(CommandLine&)> change;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of AcceptedRow. It makes a failure show the row's name; without it, googletest would print the
// struct as raw bytes.
void PrintTo(const AcceptedRow& row, std::ostream* out) { *out << row.name; }

// Holds no state of its own: it gives the test body its row through GetParam(), and its name ties
// TEST_P to the table instantiated below.
class Accepted : public testing::TestWithParam<AcceptedRow> {};

// The body runs once for each row of the table. No document is read: the parsed fields stand for
// what the program would go on to do.
TEST_P(Accepted, RunsWhatTheyAsk) {
    // Starts from CommandLine's own defaults and not from values written out here, so a row states
    // just its differences, and an option that also disturbs some other field fails.
    CommandLine expected;
    GetParam().change(expected);
    expectSameFields(parsed(GetParam().arguments), expected);
}

// The row's changes, for the fields most rows set.
std::function<void(CommandLine&)> files(std::vector<std::string> names) {
    // Replaces the whole list, so the order and repeats count: {"a.xml", "-", "--", "-b.xml",
    // "a.xml"} is expected to give four names, with a.xml twice and the "--" dropped. The lambda
    // is not mutable, so the assignment copies `names` and the function can be called again.
    return [names = std::move(names)](CommandLine& c) { c.fileNames = names; };
}

// Sets the action alone, which says more than it seems to: for {"a.xml", "b.xml", "--help"} the
// expected file names are still the default ones, so the two names read before --help must not
// show in the result.
std::function<void(CommandLine&)> action(Action what) {
    return [what](CommandLine& c) { c.action = what; };
}

// An empty `names` means that the row expects the default file names, so that rows about the count
// alone can leave the argument out.
std::function<void(CommandLine&)> jobs(unsigned count, std::vector<std::string> names = {}) {
    return [count, names = std::move(names)](CommandLine& c) {
        // 0 is a count of its own here, expected as it stands from "--jobs=0" and "-j0". A number
        // too large for the field is expected as UINT_MAX: where unsigned has 32 bits, 4294967296
        // is one more than its largest value, and wrapping round would turn it into 0, the count
        // that JobsPerCore asks for.
        c.jobs = count;
        // Without names the field keeps its default and is still compared, so a number taken for a
        // file name is noticed: {"--jobs", "12"} must not leave "12" among the files.
        if (!names.empty()) {
            c.fileNames = names;
        }
    };
}

// Takes `names` as jobs() does: left out, the default file names are expected. The rows use it for
// the joined and the separate spelling alike, and for the option before or after the file, since
// these must all give the same result.
std::function<void(CommandLine&)> json(std::vector<std::string> names = {}) {
    return [names = std::move(names)](CommandLine& c) {
        c.format = Format::Json;
        if (!names.empty()) {
            c.fileNames = names;
        }
    };
}

// Also serves rows that spell the defaults out. "--format=listing" and a --kind that names all six
// kinds pass just as long as those are the defaults, so a change of either default shows up in
// these rows. In {"--format=json", "--format", "listing"} the second value has to undo the first.
const auto unchanged = [](CommandLine&) {};

// The kind's bit, by its code.
constexpr unsigned bit(xmllex::LexemeType type) { return 1U << static_cast<unsigned>(type); }

// Where arguments compete, a row here often has its opposite in the Refused table. {"--help",
// "-j", "x"} is help, because the parser meets --help first, while {"-j", "x", "--help"} is
// refused for its number. In the same way "--" makes names of what follows it: {"--", "--help"} is
// a file name, and so is the second of two "--". A change to the order in which arguments are
// decided should be checked against both tables.
INSTANTIATE_TEST_SUITE_P(Arguments, Accepted,
                         testing::
                             Values(AcceptedRow{"Defaults", {}, unchanged},
                                    // the documents
                                    AcceptedRow{"File", {"notes.xml"}, files({"notes.xml"})},
                                    AcceptedRow{"Dash", {"-"}, files({"-"})},
                                    AcceptedRow{"DashAfterEnd", {"--", "-"}, files({"-"})},
                                    AcceptedRow{"DashedNameAfterEnd",
                                                {"--", "-odd.xml"},
                                                files({"-odd.xml"})},
                                    AcceptedRow{
                                        "HelpAfterEndIsAName", {"--", "--help"}, files({"--help"})},
                                    AcceptedRow{"EndAfterFile", {"a.xml", "--"}, files({"a.xml"})},
                                    AcceptedRow{"SecondEndIsAName", {"--", "--"}, files({"--"})},
                                    AcceptedRow{"EmptyName", {""}, files({""})},
                                    AcceptedRow{
                                        "TwoFiles", {"a.xml", "b.xml"}, files({"a.xml", "b.xml"})},
                                    AcceptedRow{"ThreeFiles",
                                                {"a.xml", "b.xml", "c.xml"},
                                                files({"a.xml", "b.xml", "c.xml"})},
                                    AcceptedRow{"SecondFileWithControls",
                                                {"a.xml", "b\n.xml"},
                                                files({"a.xml", "b\n.xml"})},
                                    AcceptedRow{"DashFirst", {"-", "a.xml"}, files({"-", "a.xml"})},
                                    AcceptedRow{"TwoFilesAroundEnd",
                                                {"a.xml", "--", "b.xml"},
                                                files({"a.xml", "b.xml"})},
                                    AcceptedRow{"Files",
                                                {"a.xml", "-", "--", "-b.xml", "a.xml"},
                                                files({"a.xml", "-", "-b.xml", "a.xml"})},
                                    AcceptedRow{"NewOptionsAfterEndAreNames",
                                                {"--", "-z", "--count", "-o"},
                                                files({"-z", "--count", "-o"})},
                                    // help and version: the first of them, or of a usage error,
                                    // decides
                                    AcceptedRow{"ShortHelp", {"-h"}, action(Action::Help)},
                                    AcceptedRow{"LongHelp", {"--help"}, action(Action::Help)},
                                    AcceptedRow{"Version", {"--version"}, action(Action::Version)},
                                    AcceptedRow{"FirstOfHelpAndVersion",
                                                {"--version", "--help"},
                                                action(Action::Version)},
                                    AcceptedRow{"HelpBeforeUnknown",
                                                {"-h", "--bogus"},
                                                action(Action::Help)},
                                    AcceptedRow{"HelpDespiteTwoFiles",
                                                {"a.xml", "b.xml", "--help"},
                                                action(Action::Help)},
                                    AcceptedRow{"HelpDecidesBeforeJobsError",
                                                {"--help", "-j", "x"},
                                                action(Action::Help)},
                                    AcceptedRow{"FormatHelpBeforeWrong",
                                                {"--help", "--format=x"},
                                                action(Action::Help)},
                                    // -j, --jobs
                                    AcceptedRow{
                                        "ShortJobs", {"-j", "4", "a.xml"}, jobs(4, {"a.xml"})},
                                    AcceptedRow{"LongJobsSeparate", {"--jobs", "12"}, jobs(12)},
                                    AcceptedRow{
                                        "LongJobsJoined", {"--jobs=2", "-"}, jobs(2, {"-"})},
                                    AcceptedRow{"JobsPerCore", {"--jobs=0"}, jobs(0)},
                                    AcceptedRow{"LastJobsCounts", {"-j", "2", "--jobs=7"}, jobs(7)},
                                    AcceptedRow{"JobsAfterEndIsAName", {"--", "-j"}, files({"-j"})},
                                    // any count is as good as the most that run
                                    AcceptedRow{"JobsBeyondAnyCount",
                                                {"-j", "99999999999999999999"},
                                                jobs(UINT_MAX)},
                                    AcceptedRow{"JobsJustBeyond32Bits",
                                                {"--jobs=4294967296"},
                                                jobs(UINT_MAX)},
                                    AcceptedRow{"JobsWithLeadingZeros", {"-j", "0003"}, jobs(3)},
                                    AcceptedRow{
                                        "JobsAttached", {"-j4", "a.xml"}, jobs(4, {"a.xml"})},
                                    AcceptedRow{"JobsAttachedPerCore", {"-j0"}, jobs(0)},
                                    // the rest of the argument is the number, the next argument a
                                    // FILE
                                    AcceptedRow{
                                        "JobsAttachedThenFile", {"-j12", "3"}, jobs(12, {"3"})},
                                    // --format
                                    AcceptedRow{"FormatDefault", {"a.xml"}, files({"a.xml"})},
                                    AcceptedRow{"JsonJoined", {"--format=json"}, json()},
                                    AcceptedRow{"FormatJsonSeparate",
                                                {"--format", "json", "a.xml"},
                                                json({"a.xml"})},
                                    AcceptedRow{"FormatAfterFile",
                                                {"a.xml", "--format=json"},
                                                json({"a.xml"})},
                                    AcceptedRow{
                                        "FormatListingNamed", {"--format=listing"}, unchanged},
                                    AcceptedRow{"FormatLastWins",
                                                {"--format=json", "--format", "listing"},
                                                unchanged},
                                    AcceptedRow{"FormatAfterEndIsAName",
                                                {"--", "--format=json"},
                                                files({"--format=json"})},
                                    AcceptedRow{"Tsv",
                                                {"--format", "tsv", "--no-header"},
                                                [](CommandLine& c) {
                                                    // This row covers two options at once: the format
                                                    // given as a separate argument, and --no-header
                                                    // after it, which must not be taken for part of the
                                                    // value.
                                                    c.format = Format::Tsv;
                                                    // A plain assignment, so the row tells something
                                                    // about --no-header as long as a default CommandLine
                                                    // has the header on.
                                                    c.header = false;
                                                }},
                                    // names, counts, kinds
                                    AcceptedRow{"WithFileName",
                                                {"-H"},
                                                [](CommandLine& c) { c.names = FileNames::Shown; }},
                                    AcceptedRow{"WithFileNameLong",
                                                {"--with-filename"},
                                                [](CommandLine& c) { c.names = FileNames::Shown; }},
                                    AcceptedRow{
                                        "LastOfNamesCounts",
                                        {"-H", "--no-filename"},
                                        [](CommandLine& c) { c.names = FileNames::Hidden; }},
                                    AcceptedRow{"Count",
                                                {"--count"},
                                                [](CommandLine& c) { c.count = true; }},
                                    AcceptedRow{"OneKind",
                                                {"--kind=open-tag"},
                                                [](CommandLine& c) {
                                                    // Assigned, not added to the default: --kind narrows
                                                    // the set to what it names. As the default holds all
                                                    // six kinds, a parser that added the bit to it would
                                                    // change nothing and fail here.
                                                    c.kinds = bit(xmllex::LexemeType::OpenTag);
                                                }},
                                    AcceptedRow{"KindsListed",
                                                {"--kind", "none,inner-text,attribute-value"},
                                                [](CommandLine& c) {
                                                    // "none" is a kind with a bit of its own, not a word
                                                    // for the empty set: bit() shifts a 1 to the kind's
                                                    // code, so the three names give three bits. The row
                                                    // lists them in another order than the help text of
                                                    // --kind does, which must not matter.
                                                    c.kinds =
                                                        bit(xmllex::LexemeType::None) |
                                                        bit(xmllex::LexemeType::InnerText) |
                                                        bit(xmllex::LexemeType::AttributeValue);
                                                }},
                                    AcceptedRow{"EveryKindByName",
                                                {"--kind=open-tag,close-tag,attribute-name,"
                                                 "attribute-value,inner-text,none"},
                                                unchanged},
                                    AcceptedRow{"LastKindCounts",
                                                {"--kind=none", "--kind=close-tag"},
                                                [](CommandLine& c) {
                                                    // The later --kind replaces the earlier one. If the
                                                    // two were joined, the bit of None would be set as
                                                    // well and the comparison would fail.
                                                    c.kinds = bit(xmllex::LexemeType::CloseTag);
                                                }},
                                    // -o, --output: the value is the next argument, whatever it
                                    // looks like
                                    AcceptedRow{"OutputShort",
                                                {"-o", "out.txt", "a.xml"},
                                                [](CommandLine& c) {
                                                    // Three fields for three arguments: -o sets the flag
                                                    // and takes "out.txt" as its value, and "a.xml" is
                                                    // left as the one document to read.
                                                    c.toFile = true;
                                                    c.outputName = "out.txt";
                                                    // "out.txt" must not appear here: the value of -o is
                                                    // used up by the option and is not read a second
                                                    // time as a file.
                                                    c.fileNames = {"a.xml"};
                                                }},
                                    AcceptedRow{"OutputTakesDashedName",
                                                {"--output", "-x"},
                                                [](CommandLine& c) {
                                                    // By itself "-x" is refused as an unknown option, as
                                                    // UnknownShort shows. After --output it is taken as
                                                    // the value before anything looks at its dash.
                                                    c.toFile = true;
                                                    c.outputName = "-x";
                                                }},
                                    AcceptedRow{"OutputJoined",
                                                {"--output=a b"},
                                                [](CommandLine& c) {
                                                    // The value is what follows the '=', blank included:
                                                    // the shell has split the arguments already, so "a
                                                    // b" is one name and not a name and a file.
                                                    c.toFile = true;
                                                    c.outputName = "a b";
                                                }},
                                    // the flags
                                    AcceptedRow{"Decompress",
                                                {"-z"},
                                                [](CommandLine& c) { c.decompress = true; }},
                                    AcceptedRow{"DecompressLong",
                                                {"--decompress"},
                                                [](CommandLine& c) { c.decompress = true; }},
                                    AcceptedRow{"NoPause",
                                                {"--no-pause"},
                                                [](CommandLine& c) { c.noPause = true; }},
                                    // flag letters join, and -j or -o ends the group and takes its
                                    // value
                                    AcceptedRow{"FlagsJoined",
                                                {"-Hz"},
                                                [](CommandLine& c) {
                                                    // Read letter by letter, so "-Hz" has to give what
                                                    // "-H" and "-z" give as two arguments.
                                                    c.names = FileNames::Shown;
                                                    c.decompress = true;
                                                }},
                                    AcceptedRow{"JobsAttachedInGroup",
                                                {"-zHj3", "a.xml"},
                                                [](CommandLine& c) {
                                                    // "-zHj3" is read from the left: z and H are flags,
                                                    // and j ends the group by taking the rest, "3", as
                                                    // its number.
                                                    c.decompress = true;
                                                    c.names = FileNames::Shown;
                                                    c.jobs = 3;
                                                    // The number was attached, so the next argument is
                                                    // free to be a file. In the row "-zj", "2" below, it
                                                    // is the number instead.
                                                    c.fileNames = {"a.xml"};
                                                }},
                                    AcceptedRow{"JobsLastInGroup",
                                                {"-zj", "2"},
                                                [](CommandLine& c) {
                                                    // Nothing follows the j within "-zj", so its number
                                                    // is the next argument, "2", which must not end up
                                                    // among the file names.
                                                    c.decompress = true;
                                                    c.jobs = 2;
                                                }},
                                    AcceptedRow{"OutputLastInGroup",
                                                {"-zo", "-x.txt"},
                                                [](CommandLine& c) {
                                                    // The o is the last letter of its group and takes
                                                    // the next argument, here one that starts with a
                                                    // dash. A name attached to the letter is refused,
                                                    // unlike a number attached to j: see
                                                    // OutputJoinedToShortOption and OutputJoinedInGroup
                                                    // in the Refused table.
                                                    c.decompress = true;
                                                    c.toFile = true;
                                                    c.outputName = "-x.txt";
                                                }},
                                    AcceptedRow{"HelpJoined", {"-hh"}, action(Action::Help)},
                                    AcceptedRow{"HelpJoinedToFlags",
                                                {"-zh", "--bogus"},
                                                action(Action::Help)},
                                    AcceptedRow{"Progress",
                                                {"--progress"},
                                                [](CommandLine& c) { c.progress = Progress::On; }},
                                    AcceptedRow{
                                        "LastProgressCounts",
                                        {"--progress", "--no-progress"},
                                        [](CommandLine& c) { c.progress = Progress::Off; }}),
                         [](const testing::TestParamInfo<AcceptedRow>& info) {
                             // Without this function googletest would number the tests, and adding
                             // a row in the middle would rename those after it.
                             return info.param.name;
                         });

// ---- Refused: the message and the status -----------------------------------------------

// Arguments the program refuses: a usage error with its one-line message, which the
// program prints before the hint and ends with status 2. Nothing else of the command
// line is kept.
struct RefusedRow {
    // Names the test as AcceptedRow's does, under the same rules: letters, digits and underscores,
    // and unique within this table.
    const char* name;
    std::vector<const char*> arguments;
    // Compared whole, with its quotes and final period, so a change of wording in the parser has
    // to be made here too. It is a std::string because several rows join it from a literal and the
    // shared texts below.
    std::string message;
};

// An overload for this row type: the one for AcceptedRow does not apply to it, and the two structs
// share no base.
void PrintTo(const RefusedRow& row, std::ostream* out) { *out << row.name; }

// A fixture of its own, since a parameterized fixture has one parameter type and these rows carry
// a message in place of a change.
class Refused : public testing::TestWithParam<RefusedRow> {};

// Checks the parser's result alone: the hint and the exit status come later in the program and are
// not tested here.
TEST_P(Refused, IsAUsageErrorWithItsMessage) {
    // The fields not set below must equal the defaults even when valid arguments came before the
    // error: for {"a.xml", "-x"} a result that still lists a.xml fails.
    CommandLine expected;
    expected.action = Action::UsageError;
    expected.usageError = GetParam().message;
    expectSameFields(parsed(GetParam().arguments), expected);
}

// Starts with the quote that closes the refused value, so a row ends its own part right after the
// value: "Unknown format 'xml" + this. For "--format=" nothing stands between the quotes and the
// message begins "Unknown format '';". FormatMissing, where no value came at all, has a different
// message and does not use this text.
const std::string takesListingOrJson = "'; --format takes listing, json or tsv.";

// Has no final period, because the rows add it: the list ends two different messages, one for an
// unknown kind and one for a missing or empty value. The names are those that the EveryKindByName
// row accepts, in the same order.
const std::string kindList =
    "open-tag, close-tag, attribute-name, attribute-value, inner-text or none";

// The first error decides, and its message names the smallest part at fault. In "-Hqz" that is
// '-q', and a letter of two UTF-8 bytes is named with both. "-Hodd-name.xml" is named whole, since
// its o has text attached. Quoting follows the shell: the byte 0x1b is 033 in octal, so the
// message closes the quotes, writes $'\033' and opens them again, and the quote in "--it's"
// becomes '\''. An empty value counts as missing for --jobs, --output and --kind, but as an
// unknown format for --format.
INSTANTIATE_TEST_SUITE_P(
    Arguments, Refused,
    testing::Values(
        RefusedRow{"UnknownShort", {"-x"}, "Unknown option '-x'."},
        // quoted for the shell: no escape sequence reaches the terminal
        RefusedRow{"UnknownWithControls", {"--\x1b[2J"}, R"(Unknown option '--'$'\033''[2J'.)"},
        RefusedRow{"UnknownLong", {"--verbose"}, "Unknown option '--verbose'."},
        RefusedRow{"LongOptionWithValue", {"--help=all"}, "Unknown option '--help=all'."},
        RefusedRow{"UnknownBeforeHelp", {"-x", "--help"}, "Unknown option '-x'."},
        RefusedRow{"UnknownAfterFile", {"a.xml", "-x"}, "Unknown option '-x'."},
        RefusedRow{"FlagWithValue", {"--count=yes"}, "Unknown option '--count=yes'."},
        // a word the shell would split is quoted in the message
        RefusedRow{"UnknownWithBlank", {"--no pause"}, "Unknown option '--no pause'."},
        RefusedRow{"UnknownWithQuote", {"--it's"}, R"(Unknown option '--it'\''s'.)"},
        // -j, --jobs: the number is the argument after -j, whatever it looks like
        RefusedRow{"JobsTakesDashedArgument", {"-j", "--help"}, "Invalid number of jobs '--help'."},
        RefusedRow{"JobsAtTheEnd", {"a.xml", "-j"}, "Option '-j' needs a number of jobs."},
        RefusedRow{"JobsEmpty", {"--jobs="}, "Option '--jobs' needs a number of jobs."},
        RefusedRow{"JobsNegative", {"--jobs=-2"}, "Invalid number of jobs '-2'."},
        RefusedRow{"JobsWithSign", {"-j", "+2"}, "Invalid number of jobs '+2'."},
        RefusedRow{"JobsNotANumber", {"--jobs", "many"}, "Invalid number of jobs 'many'."},
        RefusedRow{"JobsWithTrailingText", {"--jobs=4x"}, "Invalid number of jobs '4x'."},
        RefusedRow{
            "JobsErrorDecidesBeforeHelp", {"-j", "x", "--help"}, "Invalid number of jobs 'x'."},
        // --format: the value is the next argument, whatever it looks like
        RefusedRow{"FormatValueIsNeverAFile",
                   {"--format", "a.xml"},
                   "Unknown format 'a.xml" + takesListingOrJson},
        RefusedRow{"FormatValueIsNeverAnOption",
                   {"--format", "--help"},
                   "Unknown format '--help" + takesListingOrJson},
        RefusedRow{"FormatUnknown", {"--format=xml"}, "Unknown format 'xml" + takesListingOrJson},
        RefusedRow{
            "FormatCaseCounts", {"--format=JSON"}, "Unknown format 'JSON" + takesListingOrJson},
        RefusedRow{"FormatEmpty", {"--format="}, "Unknown format '" + takesListingOrJson},
        RefusedRow{"FormatMissing",
                   {"--format"},
                   "Option '--format' needs a value: listing, json or tsv."},
        RefusedRow{"FormatNotAPrefix", {"--formats=json"}, "Unknown option '--formats=json'."},
        RefusedRow{"FormatWrongBeforeHelp",
                   {"--format=x", "--help"},
                   "Unknown format 'x" + takesListingOrJson},
        // --kind
        RefusedRow{"KindUnknown",
                   {"--kind=open-tag,tag"},
                   "Unknown kind 'tag'; --kind takes " + kindList + "."},
        RefusedRow{"KindAsLabel",
                   {"--kind=open tag"},
                   "Unknown kind 'open tag'; --kind takes " + kindList + "."},
        RefusedRow{"KindListEndsInComma",
                   {"--kind=none,"},
                   "Unknown kind ''; --kind takes " + kindList + "."},
        RefusedRow{"KindEmpty", {"--kind="}, "Option '--kind' needs a kind: " + kindList + "."},
        RefusedRow{
            "KindMissing", {"a.xml", "--kind"}, "Option '--kind' needs a kind: " + kindList + "."},
        // -o, --output
        RefusedRow{"OutputMissing", {"-o"}, "Option '-o' needs a file name."},
        RefusedRow{"OutputEmpty", {"--output="}, "Option '--output' needs a file name."},
        RefusedRow{"OutputJoinedToShortOption", {"-oout.txt"}, "Unknown option '-oout.txt'."},
        // flag letters joined: the first unknown one is named alone
        RefusedRow{"UnknownLetterInGroup", {"-Hqz"}, "Unknown option '-q'."},
        RefusedRow{"UnknownLetterAfterJoinedHelp", {"-zx", "-h"}, "Unknown option '-x'."},
        RefusedRow{"UnknownUtf8LetterInGroup", {"-H\xC3\xA9"}, "Unknown option '-\xC3\xA9'."},
        RefusedRow{"OutputJoinedInGroup", {"-Hodd-name.xml"}, "Unknown option '-Hodd-name.xml'."},
        RefusedRow{"JobsJoinedInGroupNotANumber", {"-zj4x"}, "Invalid number of jobs '4x'."},
        RefusedRow{"JobsLastInGroupAtTheEnd", {"-Hj"}, "Option '-j' needs a number of jobs."},
        RefusedRow{"LongOptionNotAbbreviated", {"--form=json"}, "Unknown option '--form=json'."},
        RefusedRow{"LongOptionNotAbbreviatedAlone", {"--dec"}, "Unknown option '--dec'."}),
    [](const testing::TestParamInfo<RefusedRow>& info) { return info.param.name; });

}  // namespace
