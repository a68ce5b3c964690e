// xmllex: lists the lexemes of a document, test.xml in the working directory by default.
#include "command_line.hpp"
#include "output.hpp"
#include "parallel_listing.hpp"
#include "platform.hpp"
#include "reader.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/tokenizer.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

namespace {

constexpr const char* cannotWrite = "Cannot write the listing!\n";
constexpr const char* outOfMemory = "Not enough memory!\n";

// The message, which ends in its own line feed, then a line end. Allocates nothing, so
// that it works when memory has run out.
void report(const char* msg) {
    std::fputs(msg, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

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

// Reads the document and writes each record as the tokenizer completes it.
void listDocument(Document& document, BlockOutput& out, RecordWriter writeRecord) {
    xmllex::Tokenizer tokenizer;
    auto write = [&out, writeRecord](const xmllex::LexemeView<char>& lexeme) {
        if (!writeRecord(out, lexeme)) {
            throw cannotWrite;
        }
    };
    readText(document, [&](std::string_view text) {
        xmllex::feed(tokenizer, text, xmllex::sinkTo<char>(write));
    });
    xmllex::finish(tokenizer);
}

// XMLLEX_PIECE_SIZE, a testing knob, sets how much text a piece of several jobs holds, so
// that tests can cut a document every few characters; 0 when it is not set, and false when
// it is not a positive decimal number ("", "0", "abc", "-3", " 5", "4k", too large).
bool pieceSizeSetting(std::size_t& pieceSize) {
    pieceSize = 0;
    const char* const value = std::getenv("XMLLEX_PIECE_SIZE");
    if (value == nullptr) {
        return true;
    }
    // strtoull would take a sign and blanks before the digits
    if (*value < '0' || *value > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(value, &end, 10);
    if (*end != '\0' || errno == ERANGE || number == 0) {
        return false;
    }
    pieceSize = static_cast<std::size_t>(number);
    return true;
}

// The same listing made by several jobs, written straight to standard output in the
// pipeline's own chunks; pieces of `pieceSize` characters, or the pipeline's own when 0.
void listDocumentInParallel(Document& document, unsigned jobs, std::size_t pieceSize,
                            RecordWriter writeRecord) {
    ParallelOptions options;
    options.jobs = jobs;
    options.writeRecord = writeRecord;
    if (pieceSize != 0) {
        options.pieceSize = pieceSize;
    }
    listInParallel([&document](const auto& take) { readText(document, take); },
                   [](const char* bytes, std::size_t count) {
                       if (std::fwrite(bytes, 1, count, stdout) != count) {
                           throw cannotWrite;
                       }
                   },
                   options);
}

// -j N: one job is the plain run above.
void listWithJobs(Document& document, BlockOutput& out, unsigned jobs, std::size_t pieceSize,
                  RecordWriter writeRecord) {
    jobs = jobsFor(jobs);
    if (jobs == 1) {
        listDocument(document, out, writeRecord);
    } else {
        listDocumentInParallel(document, jobs, pieceSize, writeRecord);
    }
}

int run(int argc, char* argv[]) {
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
    std::size_t pieceSize = 0;
    if (!pieceSizeSetting(pieceSize)) {
        report("XMLLEX_PIECE_SIZE is not a positive decimal number!\n");
        return 2;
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
            listWithJobs(document, out, commandLine.jobs, pieceSize,
                         recordWriterFor(commandLine.format));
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
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        report(outOfMemory);
        return 1;
    }
}
