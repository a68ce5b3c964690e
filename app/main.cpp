// xmllex: lists the lexemes of documents, test.xml in the working directory by default.
#include "command_line.hpp"
#include "list_all.hpp"
#include "platform.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

namespace {

// Memory kept back for the exception that reports memory running out. Under a tiny memory
// limit the C++ runtime cannot make its own reserve for exceptions at start-up, and then
// ends the program when it cannot allocate the std::bad_alloc it is to throw; freed, this
// holds it and the ones other threads throw after it.
constexpr std::size_t reserveSize = std::size_t{64} << 10;
std::atomic<void*> pReserve{nullptr};

void onOutOfMemory() {
    std::free(pReserve.exchange(nullptr));
    throw std::bad_alloc();
}

// The help or the version text on standard output: status 0, or 1 when it cannot be written.
int show(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        report("Cannot write to standard output!\n");
        return 1;
    }
    return 0;
}

int runCommandLine(int argc, char* argv[]) {
    const CommandLine commandLine = parseCommandLine(argc, argv);
    switch (commandLine.action) {
        case Action::Help: {
            return show(helpText().c_str());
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
    std::size_t pieceSize = 0;
    if (!pieceSizeSetting(pieceSize)) {
        report("XMLLEX_PIECE_SIZE is not a positive decimal number!\n");
        return 2;
    }
    const int status = listAll(commandLine, pieceSize);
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

}  // namespace

// Memory can run out before the listing starts too: while the command line is taken apart
// or the output buffer is made.
int main(int argc, char* argv[]) {
    pReserve = std::malloc(reserveSize);
    if (pReserve == nullptr) {
        report(outOfMemory);
        return 1;
    }
    std::set_new_handler(onOutOfMemory);
    try {
        return runCommandLine(argc, argv);
    } catch (const std::bad_alloc&) {
        report(outOfMemory);
        return 1;
    }
}
