// The listing made by several jobs at once: the text is cut just before a '<' into pieces,
// each lexed and formatted by a worker of its own, and one writer writes the pieces'
// listings in order. The listing is byte for byte that of one tokenizer fed the whole text.
#pragma once

#include "output.hpp"

#include <cstddef>
#include <functional>
#include <string_view>

// Hands the document text on a block at a time, in order, as readText does: it may throw
// the document's message once the text before the failure has been handed on.
using TextSource = std::function<void(const std::function<void(std::string_view)>&)>;

// Writes bytes of the listing, all of them, or throws.
using ListingWriter = std::function<void(const char* bytes, std::size_t count)>;

struct ParallelOptions {
    unsigned jobs = 2;  // workers that lex pieces at the same time: jobsFor(jobs)
    // Text a piece holds before it is cut at the next '<'; a piece holds at most four times
    // this, and a longer stretch without '<' goes on in the next piece with the same
    // tokenizer. Tests set a few characters, so that every kind of cut happens.
    std::size_t pieceSize = std::size_t{64} << 10;
    RecordWriter writeRecord = recordWriterFor(Format::Listing);  // the records' format
};

// More jobs than this are run as this many: the machines the program runs on have fewer
// cores.
inline constexpr unsigned maxJobs = 256;

// The jobs that run when `asked` are asked for: 0 is one a core, and at most maxJobs.
unsigned jobsFor(unsigned asked);

// Lists the text of `source` through `write`. Throws what the source or the writer threw,
// or std::bad_alloc, after the listing of the text before the failure has been written, as
// one tokenizer fed the text would; a writer that throws stops everything at once. Every
// thread it starts has ended when it returns or throws.
void listInParallel(const TextSource& source, const ListingWriter& write,
                    const ParallelOptions& options);
