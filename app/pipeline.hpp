// The listing made by several jobs at once. The document's bytes are cut into pieces just
// before a '<' near every multiple of the piece size, and each worker takes the next
// piece, reads it itself, folds its CR LF, counts it, lexes it with a tokenizer started at
// the numbers the counts before it sum to, and writes its listing in its place. The
// listing is byte for byte that of one tokenizer fed the whole text.
#pragma once

#include "record_writer.hpp"

#include <cstddef>
#include <cstdint>

// Why a thread gave up, the same for every thread; the first in text order is reported.
enum class Failure : std::uint8_t {
    None,
    CannotRead,   // the document could not be read
    OutOfMemory,  // a lexeme did not fit
    CannotWrite,  // the listing could not be written
};

// A run of bytes read from the document: fewer than asked only at its end, or before an
// error that `failed` tells.
struct Bytes {
    std::size_t size = 0;
    bool failed = false;
};

// The document as the pipeline pulls it: the bytes at an offset from its start.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // May be called from every worker at once.
    virtual Bytes readAt(std::uint64_t offset, char* out, std::size_t count) = 0;
    // Every piece before `piece` has read what it needs: their bytes may go.
    virtual void readBefore(std::uint64_t /*piece*/) {}
};

// Where the listing goes: in order, or at any offset in any order (a regular file).
class ListingSink {
public:
    virtual ~ListingSink() = default;
    // Whether pieces may write at their offsets before the pieces before them have.
    virtual bool positioned() const = 0;
    // Writes all the bytes at `offset` of the listing; false when it failed. An ordered
    // sink is called with offsets that rise, one call at a time.
    virtual bool write(std::uint64_t offset, const char* bytes, std::size_t count) = 0;
};

struct PipelineOptions {
    unsigned jobs = 2;  // workers (at most maxWorkers), as many as can be started
    // The bytes between two nominal cuts. Tests set a few, so that every kind of cut
    // happens; a piece holds at most twice this.
    std::size_t pieceSize = std::size_t{64} << 10;
    RecordWriter writeRecord = nullptr;
};

// More jobs than this are run as this many: the machines the program runs on have fewer
// cores.
inline constexpr unsigned maxJobs = 256;

// The jobs that run when `asked` are asked for (`--jobs`): 0 is one for each core the
// program may run on (platform::coresAllowed), and at most maxJobs. Worked out once a run.
unsigned jobsFor(unsigned asked);

// From this many jobs on, the workers and their memory stay those of this many.
inline constexpr unsigned maxWorkers = 32;

struct PipelineResult {
    bool started = false;  // false: not two workers' memory or threads; nothing was read
    Failure failure = Failure::None;
    std::uint64_t listed = 0;  // bytes of listing written in order
    std::uint64_t readTo = 0;  // the offset after the document's last byte listed, or where
                               // the first failed read failed
};

// Lists the source's document into the sink. A failure comes after the listing of the text
// before it, as one tokenizer fed the text would give it. Every thread it starts has ended
// when it returns.
PipelineResult listPieces(ByteSource& source, ListingSink& sink, const PipelineOptions& options);
