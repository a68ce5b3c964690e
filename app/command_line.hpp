// The program's command line: `xmllex [OPTION]... [FILE]...`.
#pragma once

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
// --version, unknown option or wrong value decides. Options that take a value take it
// after '=' or as the next argument; the last of each counts. "--" ends the options; "-"
// stays standard input after it.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The code of the kind a --kind name names: its label hyphenated ("open-tag"); -1 for none.
int kindCodeNamed(std::string_view name);

// The text --help prints, and the one --version prints (with the build's version).
extern const char* const helpText;
extern const char* const versionText;

// The line after a usage error.
extern const char* const usageHint;
