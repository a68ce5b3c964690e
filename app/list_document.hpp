// The program's one way to list an opened document: with one job, or with several.
#pragma once

#include "output.hpp"
#include "reader.hpp"
#include "record_writer.hpp"

#include <cstddef>
#include <cstdio>

inline constexpr const char* cannotWrite = "Cannot write the listing!\n";

struct ListOptions {
    unsigned jobs = 1;  // 0: one a core
    RecordWriter writeRecord = nullptr;
    std::size_t pieceSize = 0;  // of the pipeline's pieces, in bytes; 0 for its own
};

// Lists the document into `out`, which writes to `pOut`. The listing, messages and status
// are the same for every number of jobs. Throws the message of a failure (std::bad_alloc
// for memory) after the listing of the text before it.
void listDocument(Document& document, BlockOutput& out, std::FILE* pOut,
                  const ListOptions& options);
