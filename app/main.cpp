// xmllex: lists the lexemes of a document, test.xml in the working directory by default.
#include "command_line.hpp"
#include "list_document.hpp"
#include "output.hpp"
#include "platform.hpp"
#include "reader.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr const char* outOfMemory = "Not enough memory!\n";

// The message, which ends in its own line feed, then a line end. Allocates nothing, so
// that it works when memory has run out.
void report(const char* msg) {
    std::fputs(msg, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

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
    int status = 0;
    {
        BlockOutput out(stdout);
        // what was listed before a failure goes out before its message
        const auto fail = [&out](const char* msg) {
            out.pubsync();
            report(msg);
            return 1;
        };
        try {
            Document document =
                commandLine.standardInput ? openStandardInput() : openFile(commandLine.fileName);
            ListOptions options;
            options.jobs = commandLine.jobs;
            options.writeRecord = recordWriterFor(commandLine.format);
            // a testing knob: pieces of a few bytes cut a document in every way
            if (const char* pieceSize = std::getenv("XMLLEX_PIECE_SIZE")) {
                options.pieceSize = std::strtoull(pieceSize, nullptr, 10);
            }
            listDocument(document, out, stdout, options);
            if (out.pubsync() != 0) {
                throw cannotWrite;
            }
        } catch (const std::string& msg) {
            status = fail(msg.c_str());
        } catch (const char* msg) {
            status = fail(msg);
        } catch (const std::bad_alloc&) {
            status = fail(outOfMemory);
        }
    }
    // a document from standard input has used it up: there is no key to wait for
    if (!commandLine.standardInput) {
        platform::pauseConsole();
    }
    return status;
}
