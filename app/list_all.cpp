// One run of the program over the documents of its command line.
#include "list_all.hpp"

#include "decompress.hpp"
#include "file_name.hpp"
#include "list_document.hpp"
#include "output.hpp"
#include "pipeline.hpp"
#include "platform.hpp"
#include "progress.hpp"
#include "reader.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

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

void report(const char* msg) {
    std::fputs(msg, stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

namespace {

// One run over the documents of the command line, into one output.
struct Run {
    explicit Run(const CommandLine& line) : commandLine(line) {}

    const CommandLine& commandLine;
    std::FILE* pOutput = stdout;
    platform::FileFacts outputFacts;
    std::optional<BlockOutput> out;  // once the output is open
    RecordForm form;
    KindCount all;
    ProgressLine progress;
    unsigned jobs = 1;
    std::size_t pieceSize = 0;  // of the pipeline's pieces; 0 for its own
    bool first = true;          // no document has been listed yet
    int status = 0;
};

// What was listed before a failure goes out before its message.
void fail(Run& run, const char* msg) {
    if (run.out) {
        run.out->pubsync();
    }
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

// Thrown when the file of -o cannot be created: the run ends there.
struct OutputUnopened {};

// The output, opened when the first document is about to be listed, so that a run that
// lists none (`xmllex -o notes.xml`, meant as `xmllex notes.xml`, in a folder without
// test.xml) leaves the file as it was; the tab-separated header goes first.
BlockOutput& outputOf(Run& run) {
    if (run.out) {
        return *run.out;
    }
    if (run.commandLine.toFile) {
        // in text mode, as standard output: on Windows the file has CR LF as a redirection
        // of it would
        errno = 0;
        run.pOutput = std::fopen(run.commandLine.outputName.c_str(), "w");
        if (run.pOutput == nullptr) {
            run.pOutput = stdout;
            if (errno == ENOMEM) {
                throw std::bad_alloc();  // the stream's own memory, not the file
            }
            throw OutputUnopened{};
        }
        // a document named later may be the file now made
        run.outputFacts = platform::describeFile(run.pOutput);
    }
    BlockOutput& out = run.out.emplace(run.pOutput);
    if (run.commandLine.header) {
        putText(out, headerText(run.form));
    }
    return out;
}

// Lists one open document: its name line, its records or its counts.
void listOpened(Run& run, Document& document, const std::string& name) {
    BlockOutput& out = outputOf(run);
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
    ListOptions options;
    options.jobs = run.jobs;
    options.writeRecord = recordWriterFor(form);
    options.pieceSize = run.pieceSize;
    if (run.progress.on) {
        options.progress = [&run, &document](std::uint64_t read) {
            showProgress(run.progress, read, document.fileSize);
        };
    }
    try {
        if (form.count) {
            listDocument(document, tally, nullptr, options);
        } else {
            listDocument(document, out, run.pOutput, options);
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

// What is said after a document read as it is whose first bytes are those of a compressed
// format, or nothing. A file that the workers read at offsets kept none: its first bytes
// are read again, now that it is listed, so that the listing's own reads stay its own.
std::string compressedHint(Document& document, const std::string& name) noexcept {
    auto first = document.firstBytes;
    std::size_t size = document.firstBytesKept;
    if (size == 0 && document.facts.readableAt) {
        bool failed = false;
        size = platform::readAt(document.file.get(), document.facts.start, first.data(),
                                first.size(), failed);
    }
    const char* const format = compressionOf({first.data(), size});
    if (format == nullptr) {
        return {};
    }
    try {
        return (name == "-" ? std::string("Standard input") : "File " + quotedName(name)) +
               " looks compressed with " + format + ": -z lists what it holds.\n";
    } catch (const std::bad_alloc&) {
        return {};  // a hint, not the run's outcome
    }
}

void listNamed(Run& run, const std::string& name) {
    const bool standardInput = name == "-";
    std::string hint;  // after the document's listing and its failure, if any
    try {
        Document document = standardInput ? openStandardInput() : openFile(name);
        // `xmllex f.xml >>f.xml` would read what it writes, for ever
        if (platform::isSameFile(document.facts, run.outputFacts)) {
            throw refusal(name);
        }
        if (run.commandLine.decompress) {
            readDecompressed(document, standardInput ? std::string() : quotedName(name));
            listOpened(run, document, name);
            return;
        }
        try {
            listOpened(run, document, name);
        } catch (...) {
            hint = compressedHint(document, name);
            throw;
        }
        hint = compressedHint(document, name);
    } catch (const std::string& msg) {
        fail(run, msg.c_str());
    } catch (const char* msg) {
        fail(run, msg);
    } catch (const std::bad_alloc&) {
        fail(run, outOfMemory);
    }
    if (!hint.empty()) {
        eraseProgress(run.progress);
        report(hint.c_str());
    }
}

}  // namespace

int listAll(const CommandLine& commandLine, std::size_t pieceSize) {
    Run run(commandLine);
    run.jobs = jobsFor(commandLine.jobs);
    run.pieceSize = pieceSize;
    // -o FILE is compared with the documents before it is truncated
    run.outputFacts = commandLine.toFile ? platform::describePath(commandLine.outputName.c_str())
                                         : platform::describeFile(stdout);
    const std::size_t documents = commandLine.fileNames.size();
    run.form.format = commandLine.format;
    run.form.kinds = commandLine.kinds;
    run.form.count = commandLine.count;
    run.form.named = commandLine.names == FileNames::Shown ||
                     (commandLine.names == FileNames::Auto && documents > 1);
    run.progress.on = commandLine.progress == Progress::On ||
                      (commandLine.progress == Progress::Auto && platform::isTerminal(stderr) &&
                       (commandLine.toFile || !platform::isTerminal(stdout)));
    try {
        // standard output is open already: its header goes out whatever follows
        if (!commandLine.toFile) {
            outputOf(run);
        }
        for (const std::string& name : commandLine.fileNames) {
            listNamed(run, name);
        }
        if (run.out) {
            if (commandLine.count && documents > 1) {
                if (commandLine.format == Format::Listing) {
                    putText(*run.out, "\n");  // the totals' block after an empty line
                }
                putText(*run.out, countsText(run.form, run.all, true));
            }
            if (run.out->pubsync() != 0) {
                throw WriteFailed{};
            }
        }
        eraseProgress(run.progress);
    } catch (const OutputUnopened&) {
        fail(run, ("Cannot write to file " + quotedName(commandLine.outputName) + "!\n").c_str());
    } catch (const WriteFailed&) {
        fail(run, cannotWrite);
    } catch (const std::bad_alloc&) {
        fail(run, outOfMemory);
    }
    run.out.reset();
    if (run.pOutput != stdout && std::fclose(run.pOutput) != 0 && run.status == 0) {
        report(cannotWrite);
        run.status = 1;
    }
    return run.status;
}

bool noPauseAsked(const CommandLine& commandLine) {
    const char* value = std::getenv("XMLLEX_NO_PAUSE");
    return commandLine.noPause ||
           (value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0);
}
