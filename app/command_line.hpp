// The program's command line: `xmllex [OPTION]... [FILE]`.
#pragma once

#include <string>

enum class Action {
    List,        // list the document
    Help,        // -h, --help
    Version,     // --version
    UsageError,  // an unknown option, a wrong --format, a second FILE or a number of jobs that is
                 // none
};

// How the records are written: the listing's seven lines, or a line of JSON each.
enum class Format {
    Listing,  // --format=listing, the default
    Json,     // --format=json
};

struct CommandLine {
    Action action = Action::List;
    std::string fileName = "test.xml";  // as the user wrote it
    bool standardInput = false;         // FILE was "-"
    Format format = Format::Listing;    // the last --format given
    std::string usageError;             // the reason, one line, for Action::UsageError
    unsigned jobs = 1;                  // -j N, --jobs=N: 0 is one per core
};

// Reads the arguments after the program's name, left to right. The first -h, --help,
// --version, unknown option, wrong --format or -j without a number decides; a second FILE
// is an error only when none did. --format takes its value after '=' or as the next
// argument; the last -j counts. "--" ends the options; "-" stays standard input after it.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The text --help prints, and the one --version prints (with the build's version).
extern const char* const helpText;
extern const char* const versionText;

// The line after a usage error.
extern const char* const usageHint;
