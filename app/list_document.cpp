#include "list_document.hpp"

#include "byte_sources.hpp"
#include "listing_sinks.hpp"
#include "pipeline.hpp"
#include "platform.hpp"
#include "xmllex/tokenizer.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

namespace {

// One job: the document read a block at a time, each record written as the tokenizer
// completes it, by a writer the compiler sees when it is one of the library's.
void listOnce(Document& document, std::streambuf& out, const ListOptions& options) {
    withWriter(options.writeRecord, [&](auto writeRecord) {
        xmllex::Tokenizer tokenizer;
        xmllex::KeptNumbers kept;
        auto write = [&out, &kept, writeRecord](const xmllex::LexemeView<char>& lexeme) {
            if (!writeRecord(out, lexeme, kept)) {
                throw WriteFailed{};
            }
        };
        readText(document, [&](std::string_view text) {
            xmllex::feed(tokenizer, text, xmllex::sinkTo<char>(write));
            if (options.progress) {
                options.progress(document.bytesRead);
            }
        });
        xmllex::finish(tokenizer);
    });
}

// A file read at offsets by the workers, telling the progress how far the furthest read
// has come: the pieces are read in about the order of the text.
class ProgressSource : public ByteSource {
public:
    ProgressSource(ByteSource& source, Document& document, const ListOptions& options)
        : source_(source), document_(document), options_(options) {}
    Bytes readAt(std::uint64_t offset, char* out, std::size_t count) override {
        const Bytes bytes = source_.readAt(offset, out, count);
        const std::lock_guard lock(mutex_);
        document_.bytesRead = std::max(document_.bytesRead, offset + bytes.size);
        if (options_.progress) {
            options_.progress(document_.bytesRead);
        }
        return bytes;
    }
    void readBefore(std::uint64_t piece) override { source_.readBefore(piece); }

private:
    ByteSource& source_;
    Document& document_;
    const ListOptions& options_;
    std::mutex mutex_;
};

// The document's bytes for the reading thread of a stream: straight from its file, or
// through its own reader (a decompressed document).
StreamSource::BlockReader blockReaderOf(Document& document, const ListOptions& options) {
    return [&document, &options](char* out, std::size_t count) {
        Bytes bytes;
        if (document.read) {
            bytes.failed = !document.read(document, out, count, bytes.size);
        } else {
            bytes.size = readFromFile(document, out, count, bytes.failed);
        }
        if (options.progress) {
            options.progress(document.bytesRead);
        }
        return bytes;
    };
}

}  // namespace

void listDocument(Document& document, std::streambuf& out, std::FILE* pOut,
                  const ListOptions& options) {
    const unsigned jobs = options.jobs;
    if (jobs <= 1) {
        listOnce(document, out, options);
        return;
    }
    PipelineOptions pipeline;
    pipeline.jobs = jobs;
    pipeline.writeRecord = options.writeRecord;
    if (options.pieceSize > 0) {
        pipeline.pieceSize = options.pieceSize;
    }
    // a document that fits in a piece gains nothing from several jobs
    if (document.facts.hasSize && document.facts.size < pipeline.pieceSize) {
        listOnce(document, out, options);
        return;
    }
    std::FILE* const pFile = document.file.get();
    std::unique_ptr<ByteSource> pSource;
    std::unique_ptr<FileSource> pFileSource;
    const bool readAtOffsets = document.facts.readableAt && !document.read;
    if (readAtOffsets) {
        pFileSource = std::make_unique<FileSource>(pFile, document.facts.start);
        // without a progress line the workers read with no lock between them
        if (options.progress) {
            pSource = std::make_unique<ProgressSource>(*pFileSource, document, options);
        } else {
            pSource = std::move(pFileSource);
        }
    } else {
        // the blocks the workers may read at once, and a few for the reader to fill
        std::unique_ptr<StreamSource> pStream;
        try {
            pStream =
                std::make_unique<StreamSource>(blockReaderOf(document, options), pipeline.pieceSize,
                                               std::min(jobs, maxWorkers) + 4);
        } catch (const std::bad_alloc&) {
        }
        if (!pStream || !pStream->start()) {
            pStream.reset();                   // its blocks are room for one job's lexemes
            listOnce(document, out, options);  // nothing was read yet
            return;
        }
        pSource = std::move(pStream);
    }
    std::uint64_t start = 0;
    const bool positioned =
        pOut != nullptr && out.pubsync() == 0 && platform::writableAt(pOut, start);
    StreamSink streamSink(out);
    FileSink fileSink(pOut, start);
    ListingSink& sink = positioned ? static_cast<ListingSink&>(fileSink) : streamSink;
    const PipelineResult result = listPieces(*pSource, sink, pipeline);
    if (positioned) {
        // what is written after the listing, by the program or by a later one, follows it;
        // after a failed write, a later piece's listing may stand past it
        platform::moveTo(pOut, start + result.listed, result.failure == Failure::CannotWrite);
    }
    if (!result.started) {
        pSource.reset();
        listOnce(document, out, options);
        return;
    }
    if (readAtOffsets) {
        // where one job leaves the file: after what it read, for what reads it next
        // (`{ xmllex -j 4 -; cat; } <file`, or a second "-")
        document.bytesRead = std::max(document.bytesRead, result.readTo);
        platform::readFrom(pFile, document.facts.start + result.readTo);
    }
    switch (result.failure) {
        case Failure::None: {
            return;
        }
        case Failure::CannotRead: {
            throw document.cannotRead;
        }
        case Failure::OutOfMemory: {
            throw std::bad_alloc();
        }
        case Failure::CannotWrite: {
            throw WriteFailed{};
        }
    }
}
