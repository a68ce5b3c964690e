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
    // The document the program lists when no operand is given: the NoOperand and Json rows pass no
    // file name and still expect the tag t.
    dir.write("test.xml", "<t>\n");
    // A second name with a tag of its own, so that a row naming it fails if the default document
    // is listed instead, and a row with several operands can tell their order.
    dir.write("other.xml", "<o>\n");
    // Begins with a dash, so it is taken as a file only after "--", as in EndOfOptions and
    // OneWithName. Without it, the OutputNeverJoined row expects "Unknown option '-odd-name.xml'."
    // and status 2.
    dir.write("-odd-name.xml", "<d>\n");
    // Fed to the program as standard input by DashFromFile, and named as the third operand by
    // SeveralWithJobs, where its place in the output must follow the order of the operands even
    // with two jobs.
    dir.write("input.xml", "<i>\n");
    // The folder has to exist before the file is written into it. The JobsPerCoreUnderQuota row
    // names it by a relative path in XMLLEX_CGROUP_ROOT, so it must lie directly in the program's
    // working directory under exactly this name.
    std::filesystem::create_directories(dir.path / "quota-of-one");
    // Linux's cpu.max holds a quota and a period, both in microseconds: 100000 of every 100000 is
    // 100000 / 100000 = 1 CPU.
    dir.write("quota-of-one/cpu.max", "100000 100000\n");
    // Used in two ways: as a step of the path sub/../other.xml, which must still reach other.xml,
    // and as an operand itself, which must be refused with "Cannot open file sub!" because a
    // directory is no document.
    std::filesystem::create_directory(dir.path / "sub");
}

std::string openTag(const std::string& name) { return record(name, "open tag", 2, 0, 2); }

// The same tag as one line of JSON, with start 1 because the name begins right after the "<". The
// name goes in unescaped, so it must hold no quote, backslash or control character. Runs that name
// their documents put a "file" key first, so SeveralInJson spells its lines out rather than
// calling this.
std::string jsonOpenTag(const std::string& name) {
    // The quotes around the name are the last character of the first raw string and the first of
    // the second. For t the result is {"kind":"open
    // tag","text":"t","position":2,"line":0,"column":2,"start":1}. The line feed needs an ordinary
    // string, since a raw one would give a backslash and an n. Keys are compared as text, so their
    // order counts.
    return R"({"kind":"open tag","text":")" + name +
           R"(","position":2,"line":0,"column":2,"start":1})" + "\n";
}

// Ends standard error in each row that expects status 2, after the line saying what was wrong. The
// second line feed leaves an empty line after it. Failures with status 1 do not carry it.
const std::string hint = "Try 'xmllex --help' for more information.\n\n";

// One run of the program and everything it must give back. The rows fill the fields by position,
// so moving a field or adding one in the middle shifts the values of all rows; a new field belongs
// at the end with a default, as environment has.
struct CommandRow {
    // Becomes the last part of the test's name, so GoogleTest needs it to be unique among the rows
    // and made of letters, digits and underscores.
    const char* name;
    // The words after the program's name, one element each, so {" "} and {""} are a blank and an
    // empty operand, not missing ones. The number 4294967296 in JobsBeyondAnyCount is 2^32, which
    // would turn into 0 if cut to 32 bits; the row expects it to be accepted.
    std::vector<std::string> arguments;
    // Rows that read the operand "-" use Bytes or File; the others use Null, so they cannot pass
    // by reading a document from standard input.
    RunOptions::Input from;
    std::string input;  // the bytes for Input::Bytes, the file's name for Input::File
    // The whole of standard output, byte for byte. It can be filled although the run fails:
    // SeveralOneMissing still lists other.xml. In TsvEscapes the text begins at 3 and its five
    // bytes (backslash, x, tab, y, CR) end at 8; the close tag's name then starts at 10, after
    // "</", and ends at 11. The tab and CR are written as \t and \r, so a record stays on one line
    // with its columns intact.
    std::string out;
    // The whole of standard error. With several documents the messages follow one another in
    // operand order, each ending in an empty line, as for missing.xml and sub in
    // SeveralOneMissing.
    std::string err;
    // 0 when all went well, 1 when a document could not be opened, even if others were listed, and
    // 2 when the command line itself was refused.
    int status;
    // True for runs whose documents are all named files, including those that fail to open. False
    // once standard input is read, for --version and usage errors, and when the pause is turned
    // off.
    bool pauses;  // on Windows: the command interpreter's pause follows
    // Extra variables as NAME=value. XMLLEX_NO_PAUSE turns the pause off when it is 1, while 0 and
    // an empty value leave it on. The default lets most rows leave the field out.
    std::vector<std::string> environment = {};
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CommandRow. Without it, a failing test would print the row as a dump of raw bytes.
void PrintTo(const CommandRow& row, std::ostream* out) { *out << row.name; }

// Holds no state of its own: each row prepares its own folder in the test body, so rows do not
// depend on the order they run in.
class CommandLine : public testing::TestWithParam<CommandRow> {};

TEST_P(CommandLine, GivesExactlyItsStreamsAndStatus) {
    const CommandRow& row = GetParam();
    const TempDir dir;
    prepare(dir);
    RunOptions options;
    options.arguments = row.arguments;
    options.input = row.from;
    // Both inputBytes and inputFile are filled from the one string, whichever input the row asks
    // for, and only one of them has a meaning there. For File, "input.xml" becomes a path in the
    // prepared folder; for Bytes, "<p>\n" is the content and the path made from it names nothing.
    options.inputBytes = row.input;
    options.inputFile = dir.path / row.input;
    // No row's out contains the pause's prompt, even where pauses is true, so what the pause adds
    // on Windows has to be dealt with by runProgram from this flag.
    options.windowsPause = row.pauses;
    options.environment = row.environment;
    // Taken from the expected text rather than written in the row, so the two cannot disagree when
    // a row changes.
    options.expectedOutputSize = row.out.size();
    const RunResult run = runProgram(dir.path, options);
    // Checked apart from the streams, so that a program left waiting is reported as such. These
    // are EXPECT checks, not ASSERT, so one failing run still shows its output, error text and
    // status together.
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out, row.out);
    EXPECT_EQ(run.err, row.err);
    EXPECT_EQ(run.status, row.status);
}

using Input = RunOptions::Input;

// Makes one test of each row, called after the row's name by the function at the end. Totals rows
// can be checked by hand: CountSeveralOfKinds counts 1 open tag in each of two documents, so "all
// documents" has 2. CountInJsonWithJobs finds 2 for "<a><b x='1'></b></a>", since --kind keeps the
// attribute and the close tags out of the total as well.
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
                   "Unknown format 'xml'; --format takes listing, json or tsv.\n" + hint,
                   2,
                   false},
        CommandRow{"FormatWithoutValue",
                   {"other.xml", "--format"},
                   Input::Null,
                   "",
                   "",
                   "Option '--format' needs a value: listing, json or tsv.\n" + hint,
                   2,
                   false},
        // several documents, each under its name as head writes it
        CommandRow{"TwoOperands",
                   {"other.xml", "test.xml"},
                   Input::Null,
                   "",
                   "==> other.xml <==\n" + openTag("o") + "\n==> test.xml <==\n" + openTag("t"),
                   "",
                   0,
                   true},
        CommandRow{"SeveralWithJobs",
                   {"-j", "2", "other.xml", "test.xml", "input.xml"},
                   Input::Null,
                   "",
                   "==> other.xml <==\n" + openTag("o") + "\n==> test.xml <==\n" + openTag("t") +
                       "\n==> input.xml <==\n" + openTag("i"),
                   "",
                   0,
                   true},
        CommandRow{"SeveralOneMissing",
                   {"missing.xml", "other.xml", "sub"},
                   Input::Null,
                   "",
                   "==> other.xml <==\n" + openTag("o"),
                   "Cannot open file missing.xml!\n\nCannot open file sub!\n\n",
                   1,
                   true},
        CommandRow{"SeveralWithDash",
                   {"other.xml", "-"},
                   Input::Bytes,
                   "<p>\n",
                   "==> other.xml <==\n" + openTag("o") + "\n==> standard input <==\n" +
                       openTag("p"),
                   "",
                   0,
                   false},
        CommandRow{"SeveralWithoutNames",
                   {"--no-filename", "other.xml", "test.xml"},
                   Input::Null,
                   "",
                   openTag("o") + openTag("t"),
                   "",
                   0,
                   true},
        CommandRow{"OneWithName",
                   {"-H", "--", "-odd-name.xml"},
                   Input::Null,
                   "",
                   "==> -odd-name.xml <==\n" + openTag("d"),
                   "",
                   0,
                   true},
        CommandRow{"SeveralInJson",
                   {"--format=json", "other.xml", "test.xml"},
                   Input::Null,
                   "",
                   R"({"file":"other.xml","kind":"open tag","text":"o","position":2,"line":0,)"
                   R"("column":2,"start":1})"
                   "\n"
                   R"({"file":"test.xml","kind":"open tag","text":"t","position":2,"line":0,)"
                   R"("column":2,"start":1})"
                   "\n",
                   "",
                   0,
                   true},
        CommandRow{"Tsv",
                   {"--format=tsv"},
                   Input::Null,
                   "",
                   "kind\tposition\tline\tcolumn\tstart\ttext\nopen tag\t2\t0\t2\t1\tt\n",
                   "",
                   0,
                   true},
        CommandRow{"TsvSeveralWithoutHeader",
                   {"--format", "tsv", "--no-header", "test.xml", "other.xml"},
                   Input::Null,
                   "",
                   "test.xml\topen tag\t2\t0\t2\t1\tt\nother.xml\topen tag\t2\t0\t2\t1\to\n",
                   "",
                   0,
                   true},
        CommandRow{"TsvEscapes",
                   {"--format=tsv", "--no-header", "-"},
                   Input::Bytes,
                   "<a>\\x\ty\r</a>",
                   "open tag\t2\t0\t2\t1\ta\ninner text\t8\t0\t8\t3\t\\\\x\\ty\\r\nclose "
                   "tag\t11\t0\t11\t10\ta\n",
                   "",
                   0,
                   false},
        CommandRow{"Count",
                   {"--count"},
                   Input::Null,
                   "",
                   "1\topen tag\n0\tclose tag\n0\tattribute name\n0\tattribute value\n0\tinner "
                   "text\n0\tnone\n1\ttotal\n",
                   "",
                   0,
                   true},
        CommandRow{
            "CountSeveralOfKinds",
            {"--count", "--kind=open-tag,none", "test.xml", "other.xml"},
            Input::Null,
            "",
            "==> test.xml <==\n1\topen tag\n0\tnone\n1\ttotal\n\n==> other.xml <==\n1\topen "
            "tag\n0\tnone\n1\ttotal\n\n==> all documents <==\n2\topen tag\n0\tnone\n2\ttotal\n",
            "",
            0,
            true},
        // the totals are told from one more document's counts in every form, names or none
        CommandRow{"CountTotalsWithoutNames",
                   {"--count", "--kind=open-tag", "--no-filename", "test.xml", "other.xml"},
                   Input::Null,
                   "",
                   "1\topen tag\n1\ttotal\n1\topen tag\n1\ttotal\n\n==> all documents <==\n2\topen "
                   "tag\n2\ttotal\n",
                   "",
                   0,
                   true},
        CommandRow{"CountTotalsInJson",
                   {"--count", "--kind=open-tag", "--format=json", "--no-filename", "test.xml",
                    "other.xml"},
                   Input::Null,
                   "",
                   R"({"counts":{"open tag":1},"total":1})"
                   "\n"
                   R"({"counts":{"open tag":1},"total":1})"
                   "\n"
                   R"({"totals":true,"counts":{"open tag":2},"total":2})"
                   "\n",
                   "",
                   0,
                   true},
        CommandRow{
            "CountTotalsInTsv",
            {"--count", "--kind=none", "--format=tsv", "--no-filename", "test.xml", "other.xml"},
            Input::Null,
            "",
            "kind\tcount\nnone\t0\ntotal\t0\nnone\t0\ntotal\t0\nall none\t0\nall total\t0\n",
            "",
            0,
            true},
        CommandRow{
            "CountTotalsInTsvWithNames",
            {"--count", "--kind=none", "--format=tsv", "test.xml", "other.xml"},
            Input::Null,
            "",
            "file\tkind\tcount\ntest.xml\tnone\t0\ntest.xml\ttotal\t0\nother.xml\tnone\t0\nother."
            "xml\ttotal\t0\n\tall none\t0\n\tall total\t0\n",
            "",
            0,
            true},
        CommandRow{"CountInJsonWithJobs",
                   {"--count", "--format=json", "-j", "4", "--kind=open-tag", "-"},
                   Input::Bytes,
                   "<a><b x='1'></b></a>",
                   R"({"counts":{"open tag":2},"total":2})"
                   "\n",
                   "",
                   0,
                   false,
                   {"XMLLEX_PIECE_SIZE=1"}},
        CommandRow{"KindLeavesNothing", {"--kind=close-tag"}, Input::Null, "", "", "", 0, true},
        CommandRow{"KindUnknown",
                   {"--kind=tag"},
                   Input::Null,
                   "",
                   "",
                   "Unknown kind 'tag'; --kind takes open-tag, close-tag, attribute-name, "
                   "attribute-value, inner-text or none.\n" +
                       hint,
                   2,
                   false},
        CommandRow{"OutputWithoutName",
                   {"other.xml", "-o"},
                   Input::Null,
                   "",
                   "",
                   "Option '-o' needs a file name.\n" + hint,
                   2,
                   false},
        // names the shell would split or expand are quoted as GNU tools quote them
        CommandRow{"BlankName", {" "}, Input::Null, "", "", "Cannot open file ' '!\n\n", 1, true},
        CommandRow{"EmptyName", {""}, Input::Null, "", "", "Cannot open file ''!\n\n", 1, true},
        CommandRow{"NameWithQuote",
                   {"it's.xml"},
                   Input::Null,
                   "",
                   "",
                   "Cannot open file 'it'\\''s.xml'!\n\n",
                   1,
                   true},
        // --no-pause and XMLLEX_NO_PAUSE: no pause at the end, on Windows either
        CommandRow{
            "NoPause", {"--no-pause", "other.xml"}, Input::Null, "", openTag("o"), "", 0, false},
        CommandRow{"NoPauseAfterFailure",
                   {"missing.xml", "--no-pause"},
                   Input::Null,
                   "",
                   "",
                   "Cannot open file missing.xml!\n\n",
                   1,
                   false},
        CommandRow{"NoPauseFromEnvironment",
                   {"other.xml"},
                   Input::Null,
                   "",
                   openTag("o"),
                   "",
                   0,
                   false,
                   {"XMLLEX_NO_PAUSE=1"}},
        CommandRow{"PauseWhenEnvironmentIsZero",
                   {"other.xml"},
                   Input::Null,
                   "",
                   openTag("o"),
                   "",
                   0,
                   true,
                   {"XMLLEX_NO_PAUSE=0"}},
        CommandRow{"PauseWhenEnvironmentIsEmpty",
                   {"other.xml"},
                   Input::Null,
                   "",
                   openTag("o"),
                   "",
                   0,
                   true,
                   {"XMLLEX_NO_PAUSE="}},
        CommandRow{"DecompressPlainDocument",
                   {"-z", "other.xml"},
                   Input::Null,
                   "",
                   openTag("o"),
                   "",
                   0,
                   true},
        CommandRow{"Jobs", {"-j", "3", "other.xml"}, Input::Null, "", openTag("o"), "", 0, true},
        CommandRow{
            "JobsAttached", {"-j3", "other.xml"}, Input::Null, "", openTag("o"), "", 0, true},
        CommandRow{"FlagsJoined",
                   {"-Hzj2", "other.xml"},
                   Input::Null,
                   "",
                   "==> other.xml <==\n" + openTag("o"),
                   "",
                   0,
                   true},
        CommandRow{"UnknownLetterInGroup",
                   {"-Hq", "other.xml"},
                   Input::Null,
                   "",
                   "",
                   "Unknown option '-q'.\n" + hint,
                   2,
                   false},
        // "-odd-name.xml", meant as a FILE, is refused, and no file of that name is made
        CommandRow{"OutputNeverJoined",
                   {"-odd-name.xml"},
                   Input::Null,
                   "",
                   "",
                   "Unknown option '-odd-name.xml'.\n" + hint,
                   2,
                   false},
        // options after a FILE are options still, as GNU tools take them
        CommandRow{"OptionsAfterFileUnderPosixlyCorrect",
                   {"other.xml", "-H", "--format=tsv", "--no-header"},
                   Input::Null,
                   "",
                   "other.xml\topen tag\t2\t0\t2\t1\to\n",
                   "",
                   0,
                   true,
                   {"POSIXLY_CORRECT=1"}},
        CommandRow{"JobsPerCoreFromPipe",
                   {"--jobs=0", "-"},
                   Input::Bytes,
                   "<p>\n",
                   openTag("p"),
                   "",
                   0,
                   false},
        CommandRow{"JobsBeyondAnyCount",
                   {"-j", "4294967296", "other.xml"},
                   Input::Null,
                   "",
                   openTag("o"),
                   "",
                   0,
                   true},
        // one job a core the program may run on; a quota of one CPU leaves one
        CommandRow{"JobsPerCoreUnderQuota",
                   {"-j", "0", "other.xml"},
                   Input::Null,
                   "",
                   openTag("o"),
                   "",
                   0,
                   true,
                   {"XMLLEX_CGROUP_ROOT=quota-of-one"}},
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

// The help is one text however it is asked for; what it lists is held against the manual
// page by the manual's own check.
TEST(CommandLineOutput, HelpIsOneTextWhateverItsSpelling) {
    // One prepared folder serves all spellings. In the last of them other.xml therefore exists,
    // and the test shows that --help after a file that could be listed still gives the help alone.
    const TempDir dir;
    prepare(dir);
    // The output of the first spelling, against which the later ones are compared. It lives
    // outside the loop for that reason.
    std::string first;
    // Covers the long and short forms, the letter repeated, the letter at the end of a group, and
    // the option after an operand. In {"-zh", "--bogus"} the help must win over the unknown option
    // that follows it: standard error stays empty and the status is 0, not 2.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"-hh"}, {"-zh", "--bogus"}, {"other.xml", "--help"}}) {
        // Shows only the first word, so a failure of the last spelling appears under "other.xml".
        // Each list must hold at least one word for front() to be valid.
        SCOPED_TRACE(arguments.front());
        RunOptions options;
        options.arguments = arguments;
        options.windowsPause = false;  // the help reads no document, and never pauses
        const RunResult run = runProgram(dir.path, options);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
        // Needed besides the comparison below, which would also pass if all spellings printed the
        // same wrong text.
        EXPECT_TRUE(run.out.starts_with("Usage: xmllex [OPTION]... [FILE]...\n"));
        // In the first round the output is stored and then compared with itself, which cannot
        // fail; the comparison counts from the second round on. An empty first output would leave
        // the place to the next one, but the check of the usage line has failed by then.
        if (first.empty()) {
            first = run.out;
        }
        EXPECT_EQ(run.out, first);
    }
}

// A program that prints without looking at the result would report success here. Text this short
// can stay in a stream's buffer until it is flushed, so the failure may show only at the flush,
// and has to be noticed there too.
TEST(CommandLineOutput, HelpOrVersionThatCannotBeWrittenFails) {
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        // Left empty, without prepare, since neither option reads a document.
        const TempDir dir;
        RunOptions options;
        options.arguments = {option};
        // On Linux this device can be opened for writing, but each write to it fails as if the
        // disk were full, so the error comes from the writing and not from the opening.
        options.outputFile = "/dev/full";
        const RunResult run = runProgram(dir.path, options);
        // Standard error is not redirected to the device, so the message can still be read. The
        // status is 1, as for a document that cannot be opened, and no hint follows, because the
        // command line was right.
        EXPECT_EQ(run.err, "Cannot write to standard output!\n\n");
        EXPECT_EQ(run.status, 1);
    }
}

}  // namespace
