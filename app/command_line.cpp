// The command line, parsed by hand, left to right. getopt_long would join short options
// (-zH, -j4), accept abbreviated long ones (--form) and move operands after "--" around
// the options, none of which the documented rules allow.
#include "command_line.hpp"

#include "file_name.hpp"
#include "pipeline.hpp"

#include "xmllex/lexer.hpp"

#include <climits>
#include <string_view>
#include <utility>

#ifndef XMLLEX_VERSION
#error "the build defines XMLLEX_VERSION, the project's version"
#endif

// the most jobs that run, as the help says it
static_assert(maxWorkers == 32);

const char* const helpText =
    "Usage: xmllex [OPTION]... [FILE]...\n"
    "Lists the lexemes of XML documents: open and close tag names, attribute names,\n"
    "attribute values and inner text, each with the position, line and column of the\n"
    "character that completed it.\n"
    "\n"
    "With no FILE, reads test.xml in the working directory; with FILE -, reads standard "
    "input.\n"
    "With several FILEs, each is listed in turn under its name.\n"
    "The listing is the same whatever the number of jobs.\n"
    "\n"
    "Options:\n"
    "      --format=FORMAT  listing (the default), json (JSON Lines) or tsv\n"
    "      --count          count the records of each kind instead of listing them\n"
    "      --kind=KINDS     only the records of these kinds, named with commas between\n"
    "  -H, --with-filename  say which file each record came from, also for one FILE\n"
    "      --no-filename    never say it, also for several FILEs\n"
    "      --no-header      leave out the header line of --format=tsv\n"
    "  -o, --output=FILE    write to FILE (created or truncated), not standard output\n"
    "  -z, --decompress     read documents compressed with gzip, bzip2, xz or zstd\n"
    "  -j, --jobs=N         list with N jobs in parallel (default 1); 0, see below\n"
    "      --no-pause       never wait for a key at the end\n"
    "      --progress       show how far the reading is on standard error\n"
    "      --no-progress    never show it\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "  --                   end the options: the next arguments are FILEs\n"
    "\n"
    "The KINDS are open-tag, close-tag, attribute-name, attribute-value, inner-text\n"
    "and none.\n"
    "-j 0 runs a job on each CPU the program may run on: the CPUs of its affinity\n"
    "mask, capped by its cgroup's CPU quota. More than 32 jobs run as 32.\n"
    "XMLLEX_NO_PAUSE set to anything but empty or 0 is --no-pause. The progress line\n"
    "shows by default after a second when standard error is a terminal and the\n"
    "listing goes elsewhere.\n"
    "\n"
    "With --format=json each record is one line, an object with the fields kind (the\n"
    "listing's Type), text, position, line, column (the Symbol number) and start (the\n"
    "index of the text's first character); a text that is not UTF-8 also has bytes,\n"
    "its exact bytes in hexadecimal. --format=tsv has the same fields, text last,\n"
    "with tab, line feed, carriage return and backslash in the text written\n"
    "\\t \\n \\r \\\\, and a first field file when names are shown.\n"
    "\n"
    "Exit status:\n"
    "  0  the documents were listed\n"
    "  1  a document could not be read or the listing could not be written\n"
    "  2  the command line was wrong\n";

const char* const versionText = "xmllex " XMLLEX_VERSION "\n";

const char* const usageHint = "Try 'xmllex --help' for more information.\n";

namespace {

bool isOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

// A word of the command line as a usage error shows it: in single quotes, or quoted for
// the shell, which brings its own quotes, when it needs quoting.
std::string quotedWord(std::string_view word) {
    std::string shown = quotedName(word);
    return shown == word ? "'" + shown + "'" : shown;
}

// Whether argv[k] is the option `shortName` or `longName` with a value: alone, the value
// the next argument whatever it looks like (null when there is none), or as
// "longName=value". Moves k past what the option took.
bool takesValue(const char* const* argv, int argc, int& k, std::string_view shortName,
                std::string_view longName, const char*& value) {
    const std::string_view argument = argv[k];
    if ((!shortName.empty() && argument == shortName) || argument == longName) {
        value = k + 1 < argc ? argv[++k] : nullptr;
        return true;
    }
    if (argument.size() > longName.size() && argument.starts_with(longName) &&
        argument[longName.size()] == '=') {
        value = argv[k] + longName.size() + 1;
        return true;
    }
    return false;
}

// The format a --format value names; false for any other value.
bool formatNamed(std::string_view value, Format& format) {
    if (value == "listing") {
        format = Format::Listing;
    } else if (value == "json") {
        format = Format::Json;
    } else if (value == "tsv") {
        format = Format::Tsv;
    } else {
        return false;
    }
    return true;
}

// The kinds of a --kind value, the labels hyphenated and joined by commas; 0 when one of
// them is no kind, which is then `unknown`.
unsigned kindsNamed(std::string_view value, std::string_view& unknown) {
    unsigned kinds = 0;
    while (true) {
        const std::size_t comma = value.find(',');
        const std::string_view name = value.substr(0, comma);
        const int code = kindCodeNamed(name);
        if (code < 0) {
            unknown = name;
            return 0;
        }
        kinds |= 1U << code;
        if (comma == std::string_view::npos) {
            return kinds;
        }
        value.remove_prefix(comma + 1);
    }
}

// The number of jobs: decimal digits alone. A number beyond any count of cores is as
// good as the most the program runs, so it saturates rather than being refused.
bool jobsNamed(std::string_view number, unsigned& jobs) {
    if (number.empty()) {
        return false;
    }
    jobs = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') {
            return false;
        }
        const auto digit = static_cast<unsigned>(c - '0');
        jobs = jobs > (UINT_MAX - digit) / 10 ? UINT_MAX : jobs * 10 + digit;
    }
    return true;
}

CommandLine usageError(std::string reason) {
    CommandLine commandLine;
    commandLine.action = Action::UsageError;
    commandLine.usageError = std::move(reason);
    return commandLine;
}

std::string needs(std::string_view option, std::string_view what) {
    return "Option '" + std::string(option) + "' needs " + std::string(what) + ".";
}

constexpr const char* kindList =
    "open-tag, close-tag, attribute-name, attribute-value, inner-text or none";

}  // namespace

int kindCodeNamed(std::string_view name) {
    for (int code = 0; code < 6; ++code) {
        const std::string_view label = xmllex::labelOf(static_cast<xmllex::LexemeType>(code));
        bool same = label.size() == name.size();
        for (std::size_t k = 0; same && k < label.size(); ++k) {
            same = name[k] == (label[k] == ' ' ? '-' : label[k]);
        }
        if (same) {
            return code;
        }
    }
    return -1;
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine commandLine;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        const char* value = nullptr;
        if (optionsEnded || !isOption(argument)) {
            operands.emplace_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "-h" || argument == "--help") {
            commandLine.action = Action::Help;
            return commandLine;
        } else if (argument == "--version") {
            commandLine.action = Action::Version;
            return commandLine;
        } else if (takesValue(argv, argc, k, "", "--format", value)) {
            if (value == nullptr) {
                return usageError(needs("--format", "a value: listing, json or tsv"));
            }
            if (!formatNamed(value, commandLine.format)) {
                return usageError("Unknown format " + quotedWord(value) +
                                  "; --format takes listing, json or tsv.");
            }
        } else if (takesValue(argv, argc, k, "-j", "--jobs", value)) {
            const std::string_view option = argument.starts_with("--jobs") ? "--jobs" : argument;
            if (value == nullptr || *value == '\0') {
                return usageError(needs(option, "a number of jobs"));
            }
            if (!jobsNamed(value, commandLine.jobs)) {
                return usageError("Invalid number of jobs " + quotedWord(value) + ".");
            }
        } else if (takesValue(argv, argc, k, "", "--kind", value)) {
            if (value == nullptr || *value == '\0') {
                return usageError(needs("--kind", std::string("a kind: ") + kindList));
            }
            std::string_view unknown;
            commandLine.kinds = kindsNamed(value, unknown);
            if (commandLine.kinds == 0) {
                return usageError("Unknown kind " + quotedWord(unknown) + "; --kind takes " +
                                  kindList + ".");
            }
        } else if (takesValue(argv, argc, k, "-o", "--output", value)) {
            const std::string_view option = argument.starts_with("--output") ? "--output" : "-o";
            if (value == nullptr || *value == '\0') {
                return usageError(needs(option, "a file name"));
            }
            commandLine.toFile = true;
            commandLine.outputName = value;
        } else if (argument == "-H" || argument == "--with-filename") {
            commandLine.names = FileNames::Shown;
        } else if (argument == "--no-filename") {
            commandLine.names = FileNames::Hidden;
        } else if (argument == "--count") {
            commandLine.count = true;
        } else if (argument == "--no-header") {
            commandLine.header = false;
        } else if (argument == "-z" || argument == "--decompress") {
            commandLine.decompress = true;
        } else if (argument == "--no-pause") {
            commandLine.noPause = true;
        } else if (argument == "--progress") {
            commandLine.progress = Progress::On;
        } else if (argument == "--no-progress") {
            commandLine.progress = Progress::Off;
        } else {
            return usageError("Unknown option " + quotedWord(argument) + ".");
        }
    }
    if (!operands.empty()) {
        commandLine.fileNames = std::move(operands);
    }
    return commandLine;
}
