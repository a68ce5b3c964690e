// The program's one way to list an opened document: with one job, or with several.
#pragma once

#include "output.hpp"
#include "reader.hpp"
#include "record_writer.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <streambuf>

inline constexpr const char* cannotWrite = "Cannot write the listing!\n";

// Thrown when the listing cannot be written: unlike a document's failure, it ends the run.
struct WriteFailed {};

struct ListOptions {
    unsigned jobs = 1;  // as jobsFor gives them
    RecordWriter writeRecord = nullptr;
    std::size_t pieceSize = 0;  // of the pipeline's pieces, in bytes; 0 for its own
    // Told how far the document has been read, in bytes of the file; called by one thread
    // at a time, not always the caller's.
    std::function<void(std::uint64_t read)> progress;
};

// Lists the document into `out`, which writes to `pOut` (null when it writes elsewhere, as
// a count does). The listing, messages and status are the same for every number of jobs.
// Throws the message of a failure (std::bad_alloc for memory, WriteFailed for the listing)
// after the listing of the text before it; the document's bytesRead tells how far it was read.
void listDocument(Document& document, std::streambuf& out, std::FILE* pOut,
                  const ListOptions& options);
