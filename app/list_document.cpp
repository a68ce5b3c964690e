#include "list_document.hpp"

#include "byte_sources.hpp"
#include "listing_sinks.hpp"
#include "pipeline.hpp"
#include "platform.hpp"
#include "xmllex/tokenizer.hpp"

#include <algorithm>
#include <memory>
#include <new>
#include <string_view>

namespace {

// One job: the document read a block at a time, each record written as the tokenizer
// completes it.
void listOnce(Document& document, BlockOutput& out, RecordWriter writeRecord) {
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

}  // namespace

void listDocument(Document& document, BlockOutput& out, std::FILE* pOut,
                  const ListOptions& options) {
    const unsigned jobs = jobsFor(options.jobs);
    if (jobs == 1) {
        listOnce(document, out, options.writeRecord);
        return;
    }
    PipelineOptions pipeline;
    pipeline.jobs = jobs;
    pipeline.writeRecord = options.writeRecord;
    if (options.pieceSize > 0) {
        pipeline.pieceSize = options.pieceSize;
    }
    std::FILE* const pFile = document.file.get();
    std::unique_ptr<ByteSource> pSource;
    if (document.facts.readableAt) {
        pSource = std::make_unique<FileSource>(pFile, document.facts.start);
    } else {
        // the blocks the workers may read at once, and a few for the reader to fill
        std::unique_ptr<StreamSource> pStream;
        try {
            pStream = std::make_unique<StreamSource>(pFile, pipeline.pieceSize,
                                                     std::min(jobs, maxWorkers) + 4);
        } catch (const std::bad_alloc&) {
        }
        if (!pStream || !pStream->start()) {
            listOnce(document, out, options.writeRecord);  // nothing was read yet
            return;
        }
        pSource = std::move(pStream);
    }
    std::uint64_t start = 0;
    const bool positioned = out.pubsync() == 0 && platform::writableAt(pOut, start);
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
        listOnce(document, out, options.writeRecord);
        return;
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
            throw cannotWrite;
        }
    }
}
