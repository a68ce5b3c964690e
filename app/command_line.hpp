// The program's command line: `xmllex [OPTION]... [FILE]...`.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class Action {
    List,        // list the documents
    Help,        // -h, --help
    Version,     // --version
    UsageError,  // an unknown option, a wrong value, or an option without the value it needs
};

// How the records are written: the listing's seven lines, a line of JSON each, or a line of
// tab-separated fields each.
enum class Format {
    Listing,  // --format=listing, the default
    Json,     // --format=json
    Tsv,      // --format=tsv
};

// Whether the records say which file they came from: -H, --no-filename, or the default,
// names when there are several documents.
enum class FileNames { Auto, Shown, Hidden };

// The progress line on standard error: --progress, --no-progress, or the default, shown
// on a terminal when the listing goes elsewhere.
enum class Progress { Auto, On, Off };

// The kinds of lexeme --kind selects, one bit a kind by its code.
inline constexpr unsigned allKinds = 0x3F;

struct CommandLine {
    Action action = Action::List;
    std::vector<std::string> fileNames{"test.xml"};  // as the user wrote them; "-" is standard
                                                     // input
    Format format = Format::Listing;                 // the last --format given
    std::string usageError;                          // the reason, one line, for Action::UsageError
    unsigned jobs = 1;  // -j N, --jobs=N: 0 is one per core; more than 256 are 256
    FileNames names = FileNames::Auto;
    bool count = false;         // --count: the number of records of each kind, not the records
    unsigned kinds = allKinds;  // --kind=KIND,...: the kinds listed or counted
    bool header = true;         // --no-header leaves out the tab-separated form's first line
    bool toFile = false;        // -o FILE, --output=FILE
    std::string outputName;     // that FILE
    bool decompress = false;    // -z, --decompress
    bool noPause = false;       // --no-pause
    Progress progress = Progress::Auto;
};

// Reads the arguments after the program's name, left to right. The first -h, --help,
// --version, unknown option or wrong value decides. Long options that take a value take
// it after '=' or as the next argument; flag letters join (-Hz), -j takes its number
// attached or as the next argument, -o its file only as the next; the last of each counts.
// "--" ends the options; "-" stays standard input after it.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The code of the kind a --kind name names: its label hyphenated ("open-tag"); -1 for none.
int kindCodeNamed(std::string_view name);

// The values --format takes, in the order of Format.
inline constexpr std::string_view formatNames[] = {"listing", "json", "tsv"};

// What an option does to the command line, given its value (null when the command line
// ends before it; unused by a flag) and the option as it was spelled ("-j", "--jobs"):
// the reason of a usage error, or nothing.
using ApplyOption = std::string (*)(CommandLine& c, const char* value, std::string_view spelled);

// One option of the command line, as the table that parses them and makes --help holds it.
struct Option {
    char letter;             // of its short form, or 0 when it has none
    std::string_view name;   // its long form, without "--"
    std::string_view value;  // what --help calls its value; empty for a flag
    // Whether its short form takes the rest of its argument as its value (-j4); otherwise
    // the value is only ever the next argument.
    bool valueAttaches;
    std::string_view help;  // its line in --help
    ApplyOption apply;
};

// Every option, in the order --help lists them.
std::span<const Option> commandLineOptions();

// The text --help prints, made from the table of the options, and the one --version prints
// (with the build's version).
std::string helpText();
extern const char* const versionText;

// The line after a usage error.
extern const char* const usageHint;
