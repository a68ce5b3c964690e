// The command line. Three options and one operand: parsed by hand, left to right.
#include "command_line.hpp"

#include "file_name.hpp"

#include <string_view>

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
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "  --             end the options: the next argument is the FILE\n"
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
        } else if (!optionsEnded && isOption(argument)) {
            commandLine.action = Action::UsageError;
            commandLine.usageError = "Unknown option " + quotedWord(argument) + ".";
            return commandLine;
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
