// xmllex: lists the lexemes of documents, test.xml in the working directory by default.
#include "command_line.hpp"
#include "decompress.hpp"
#include "file_name.hpp"
#include "output.hpp"
#include "parallel_listing.hpp"
#include "platform.hpp"
#include "progress.hpp"
#include "reader.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/tokenizer.hpp"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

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

// A write to the listing that failed: it ends the run, whatever documents are left.
struct WriteFailed {};

// Reads the document and writes each record as the tokenizer completes it.
void listDocument(Document& document, std::streambuf& out, const RecordWriter& writeRecord,
                  const std::function<void(std::string_view)>& read) {
    xmllex::Tokenizer tokenizer;
    auto write = [&out, &writeRecord](const xmllex::LexemeView<char>& lexeme) {
        if (!writeRecord(out, lexeme)) {
            throw WriteFailed{};
        }
    };
    readText(document, [&](std::string_view text) {
        xmllex::feed(tokenizer, text, xmllex::sinkTo<char>(write));
        read(text);
    });
    xmllex::finish(tokenizer);
}

// XMLLEX_PIECE_SIZE, a testing knob, sets how much text a piece holds, so that tests can
// cut a document every few characters; 0 when it is not set, and false when it is not a
// positive decimal number ("", "0", "abc", "-3", " 5", "4k", too large).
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

// The text a piece holds: XMLLEX_PIECE_SIZE, checked before anything is listed, or the
// pipeline's own.
std::size_t pieceSize() {
    std::size_t size = 0;
    return pieceSizeSetting(size) && size != 0 ? size : ParallelOptions{}.pieceSize;
}

// The same listing made by several jobs, written by the pipeline's writer in its own
// chunks through `write`.
void listDocumentInParallel(Document& document, unsigned jobs, const RecordWriter& writeRecord,
                            const ListingWriter& write,
                            const std::function<void(std::string_view)>& read) {
    ParallelOptions options;
    options.jobs = jobs;
    options.writeRecord = writeRecord;
    options.pieceSize = pieceSize();
    listInParallel(
        [&document, &read](const auto& take) {
            readText(document, [&](std::string_view text) {
                take(text);
                read(text);
            });
        },
        write, options);
}

bool noPauseAsked(const CommandLine& commandLine) {
    const char* value = std::getenv("XMLLEX_NO_PAUSE");
    return commandLine.noPause ||
           (value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0);
}

// One run over the documents of the command line, into one output.
struct Run {
    explicit Run(const CommandLine& line) : commandLine(line) {}

    const CommandLine& commandLine;
    std::FILE* pOutput = stdout;
    platform::FileFacts outputFacts;
    RecordForm form;
    KindCount all;
    ProgressLine progress;
    unsigned jobs = 1;
    bool first = true;  // no document has been listed yet
    int status = 0;
};

// What was listed before a failure goes out before its message.
void fail(Run& run, BlockOutput& out, const char* msg) {
    out.pubsync();
    eraseProgress(run.progress);
    report(msg);
    run.status = 1;
}

void putText(BlockOutput& out, const std::string& text) {
    if (out.sputn(text.data(), static_cast<std::streamsize>(text.size())) !=
        static_cast<std::streamsize>(text.size())) {
        throw WriteFailed{};
    }
}

// With --count: the document's counts, which the totals of all take in too.
void writeCounts(Run& run, BlockOutput& out, const KindCount& counts) {
    if (run.form.count) {
        putText(out, countsText(run.form, counts, false));
        run.all.add(counts);
    }
}

// Lists one open document: its name line, its records or its counts.
void listOpened(Run& run, BlockOutput& out, Document& document, const std::string& name) {
    const bool standardInput = name == "-";
    RecordForm& form = run.form;
    if (form.named && form.format != Format::Listing) {
        form.file = fileField(form.format, name);
    }
    if (form.named && form.format == Format::Listing) {
        putText(out, nameLine(standardInput ? "standard input" : quotedName(name), run.first));
    }
    run.first = false;
    KindCount counts;
    KindTally tally(counts);
    const auto read = [&run, &document](std::string_view) {
        showProgress(run.progress, document.bytesRead, document.fileSize);
    };
    const RecordWriter writeRecord = recordWriterFor(form);
    // a document that fits in a piece gains nothing from several jobs
    const bool oneJob =
        run.jobs == 1 || (document.facts.hasSize && document.facts.size < pieceSize());
    try {
        if (oneJob) {
            listDocument(document, form.count ? static_cast<std::streambuf&>(tally) : out,
                         writeRecord, read);
        } else {
            if (out.pubsync() != 0) {
                throw WriteFailed{};
            }
            std::FILE* const pOutput = run.pOutput;
            listDocumentInParallel(
                document, run.jobs, writeRecord,
                [&counts, pOutput, count = form.count](const char* bytes, std::size_t size) {
                    if (count) {
                        counts.add(bytes, size);
                    } else if (std::fwrite(bytes, 1, size, pOutput) != size) {
                        throw WriteFailed{};
                    }
                },
                read);
        }
    } catch (...) {
        // the counts of what was read go out before the message, as the records would
        writeCounts(run, out, counts);
        throw;
    }
    writeCounts(run, out, counts);
    run.progress.before += document.bytesRead;
}

std::string refusal(const std::string& name) {
    return "Input file " + (name == "-" ? std::string("standard input") : quotedName(name)) +
           " is the output file!\n";
}

void listNamed(Run& run, BlockOutput& out, const std::string& name) {
    const bool standardInput = name == "-";
    try {
        // a compressed document's size says nothing of its text's: that is measured as it
        // is read
        const bool decompress = run.commandLine.decompress;
        Document document =
            standardInput ? openStandardInput(!decompress) : openFile(name, !decompress);
        // `xmllex f.xml >>f.xml` would read what it writes, for ever
        if (platform::isSameFile(document.facts, run.outputFacts)) {
            throw refusal(name);
        }
        if (decompress) {
            readDecompressed(document, standardInput ? std::string() : quotedName(name));
            refuseIfTooLarge(document);  // one read as it is
        }
        listOpened(run, out, document, name);
    } catch (const std::string& msg) {
        fail(run, out, msg.c_str());
    } catch (const char* msg) {
        fail(run, out, msg);
    } catch (const std::bad_alloc&) {
        fail(run, out, outOfMemory);
    }
}

// -o FILE, compared with the documents before it is truncated: when every document is
// that file, each is refused and the file is left as it is.
bool everyDocumentIsTheOutput(Run& run) {
    const CommandLine& commandLine = run.commandLine;
    run.outputFacts = platform::describePath(commandLine.outputName.c_str());
    for (const std::string& name : commandLine.fileNames) {
        const platform::FileFacts facts =
            name == "-" ? platform::describeFile(stdin) : platform::describePath(name.c_str());
        if (!platform::isSameFile(facts, run.outputFacts)) {
            return false;
        }
    }
    for (const std::string& name : commandLine.fileNames) {
        report(refusal(name).c_str());
    }
    return true;
}

int listAll(const CommandLine& commandLine) {
    Run run(commandLine);
    run.jobs = jobsFor(commandLine.jobs == 0 ? platform::coresAllowed() : commandLine.jobs);
    if (commandLine.toFile) {
        if (everyDocumentIsTheOutput(run)) {
            return 1;
        }
        // in text mode, as standard output: on Windows the file has CR LF as a redirection
        // of it would
        run.pOutput = std::fopen(commandLine.outputName.c_str(), "w");
        if (run.pOutput == nullptr) {
            report(("Cannot write to file " + quotedName(commandLine.outputName) + "!\n").c_str());
            return 1;
        }
        run.outputFacts = platform::describeFile(run.pOutput);
    } else {
        run.outputFacts = platform::describeFile(stdout);
    }
    const std::size_t documents = commandLine.fileNames.size();
    run.form.format = commandLine.format;
    run.form.kinds = commandLine.kinds;
    run.form.count = commandLine.count;
    run.form.named = commandLine.names == FileNames::Shown ||
                     (commandLine.names == FileNames::Auto && documents > 1);
    run.progress.on = commandLine.progress == Progress::On ||
                      (commandLine.progress == Progress::Auto && platform::isTerminal(stderr) &&
                       (run.pOutput != stdout || !platform::isTerminal(stdout)));
    {
        BlockOutput out(run.pOutput);
        try {
            if (commandLine.header) {
                putText(out, headerText(run.form));
            }
            for (const std::string& name : commandLine.fileNames) {
                listNamed(run, out, name);
            }
            if (commandLine.count && documents > 1) {
                putText(out, (commandLine.format == Format::Listing ? "\n" : "") +
                                 countsText(run.form, run.all, true));
            }
            if (out.pubsync() != 0) {
                throw WriteFailed{};
            }
            eraseProgress(run.progress);
        } catch (const WriteFailed&) {
            fail(run, out, cannotWrite);
        } catch (const std::bad_alloc&) {
            fail(run, out, outOfMemory);
        }
    }
    if (run.pOutput != stdout && std::fclose(run.pOutput) != 0 && run.status == 0) {
        report(cannotWrite);
        run.status = 1;
    }
    return run.status;
}

int runCommandLine(int argc, char* argv[]) {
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
    std::size_t checkedPieceSize = 0;
    if (!pieceSizeSetting(checkedPieceSize)) {
        report("XMLLEX_PIECE_SIZE is not a positive decimal number!\n");
        return 2;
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
