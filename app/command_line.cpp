// The command line. Six options and one operand: parsed by hand, left to right.
#include "command_line.hpp"

#include "file_name.hpp"

#include <charconv>
#include <string_view>
#include <utility>

#ifndef XMLLEX_VERSION
#error "the build defines XMLLEX_VERSION, the project's version"
#endif

const char* const helpText =
    "Usage: xmllex [OPTION]... [FILE]\n"
    "Lists the lexemes of an XML document: open and close tag names, attribute names,\n"
    "attribute values and inner text, each with the position, line and column of the\n"
    "character that completed it.\n"
    "\n"
    "With no FILE, reads test.xml in the working directory; with FILE -, reads standard "
    "input.\n"
    "The listing is the same whatever the number of jobs.\n"
    "\n"
    "Options:\n"
    "      --format=FORMAT  listing (the default) or json, JSON Lines for tools\n"
    "  -j, --jobs=N         list with N jobs in parallel, 0 for one per core (default 1)\n"
    "  -h, --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "  --                   end the options: the next argument is the FILE\n"
    "\n"
    "With --format=json each record is one line, an object with the fields kind (the\n"
    "listing's Type), text, position, line, column (the Symbol number) and start (the\n"
    "index of the text's first character); a text that is not UTF-8 also has bytes,\n"
    "its exact bytes in hexadecimal.\n"
    "\n"
    "Exit status:\n"
    "  0  the document was listed\n"
    "  1  the document could not be read or the listing could not be written\n"
    "  2  the command line was wrong\n";

const char* const versionText = "xmllex " XMLLEX_VERSION "\n";

const char* const usageHint = "Try 'xmllex --help' for more information.\n";

namespace {

bool isOption(std::string_view argument) { return argument.size() > 1 && argument[0] == '-'; }

// A word of the command line as a usage error shows it: in single quotes, or quoted for
// the shell, which brings its own quotes, when it has bytes that do not print.
std::string quotedWord(std::string_view word) {
    std::string shown = quotedName(word);
    return shown.size() == word.size() ? "'" + shown + "'" : shown;
}

constexpr std::string_view formatOption = "--format";

bool isFormatOption(std::string_view argument) {
    return argument == formatOption ||
           (argument.starts_with(formatOption) && argument[formatOption.size()] == '=');
}

// The format a --format value names; false for any other value.
bool formatNamed(std::string_view value, Format& format) {
    if (value == "listing") {
        format = Format::Listing;
    } else if (value == "json") {
        format = Format::Json;
    } else {
        return false;
    }
    return true;
}

CommandLine usageError(std::string reason) {
    CommandLine commandLine;
    commandLine.action = Action::UsageError;
    commandLine.usageError = std::move(reason);
    return commandLine;
}

// The number of jobs N: decimal digits alone, as `--jobs=N` or after `-j` or `--jobs`.
// Writes the reason into the command line when N is missing or not such a number.
[[nodiscard]] bool takeJobs(CommandLine& commandLine, std::string_view option, const char* value) {
    commandLine.action = Action::UsageError;
    if (value == nullptr || *value == '\0') {
        commandLine.usageError = "Option '" + std::string(option) + "' needs a number of jobs.";
        return false;
    }
    const std::string_view number = value;
    unsigned jobs = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), jobs);
    // no sign, no blank, nothing after the digits, and a value that fits
    if (error != std::errc() || end != number.data() + number.size()) {
        commandLine.usageError = "Invalid number of jobs " + quotedWord(number) + ".";
        return false;
    }
    commandLine.action = Action::List;
    commandLine.jobs = jobs;
    return true;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
    CommandLine commandLine;
    bool optionsEnded = false;
    int operands = 0;
    std::string secondOperand;
    for (int k = 1; k < argc; ++k) {
        const std::string_view argument = argv[k];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && (argument == "-h" || argument == "--help")) {
            commandLine.action = Action::Help;
            return commandLine;
        } else if (!optionsEnded && argument == "--version") {
            commandLine.action = Action::Version;
            return commandLine;
        } else if (!optionsEnded && isFormatOption(argument)) {
            // "--format json", the value the next argument, or "--format=json"
            const bool valueFollows = argument == formatOption;
            if (valueFollows && ++k == argc) {
                return usageError("Option '--format' needs a value: listing or json.");
            }
            const std::string_view value =
                valueFollows ? argv[k] : argument.substr(formatOption.size() + 1);
            if (!formatNamed(value, commandLine.format)) {
                return usageError("Unknown format " + quotedWord(value) +
                                  "; --format takes listing or json.");
            }
        } else if (!optionsEnded && (argument == "-j" || argument == "--jobs")) {
            // "-j 4": the number is the next argument, whatever it looks like
            const char* value = k + 1 < argc ? argv[++k] : nullptr;
            if (!takeJobs(commandLine, argument, value)) {
                return commandLine;
            }
        } else if (!optionsEnded && argument.starts_with("--jobs=")) {
            if (!takeJobs(commandLine, "--jobs", argv[k] + 7)) {
                return commandLine;
            }
        } else if (!optionsEnded && isOption(argument)) {
            return usageError("Unknown option " + quotedWord(argument) + ".");
        } else if (++operands == 1) {
            commandLine.fileName = argument;
            commandLine.standardInput = argument == "-";
        } else if (operands == 2) {
            secondOperand = argument;
        }
    }
    if (operands > 1) {
        commandLine.action = Action::UsageError;
        commandLine.usageError =
            "Only one FILE can be given; " + quotedWord(secondOperand) + " is a second.";
    }
    return commandLine;
}
