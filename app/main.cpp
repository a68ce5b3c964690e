// xmllex: lists the lexemes of documents, test.xml in the working directory by default.
#include "command_line.hpp"
#include "list_all.hpp"
#include "platform.hpp"

#include <cstdio>
#include <string>

namespace {

// The help or the version text on standard output: status 0, or 1 when it cannot be written.
int show(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        report("Cannot write to standard output!\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLine commandLine = parseCommandLine(argc, argv);
    switch (commandLine.action) {
        case Action::Help: {
            return show(helpText);
        }
        case Action::Version: {
            return show(versionText);
        }
        case Action::UsageError: {
            std::fprintf(stderr, "%s\n%s\n", commandLine.usageError.c_str(), usageHint);
            return 2;
        }
        case Action::List: {
            break;
        }
    }
    const int status = listAll(commandLine);
    // a document from standard input has used it up: there is no key to wait for
    bool fromStandardInput = false;
    for (const std::string& name : commandLine.fileNames) {
        fromStandardInput = fromStandardInput || name == "-";
    }
    if (!fromStandardInput && !noPauseAsked(commandLine)) {
        platform::pauseConsole();
    }
    return status;
}
