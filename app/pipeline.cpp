// The pipeline. Why it is exact: '<' sets the state to OpenTag in every state and clears
// the text, so the tokenizer forgets everything there but the counters and an inner text
// that the '<' completes, with the '<''s own numbers. A piece that starts at a '<' is
// lexed by a fresh tokenizer started at that point's numbers, and the piece before it ends
// by feeding that one '<', which completes its pending inner text (or settles the
// look-ahead of the blanks before it) and emits nothing else.
//
// Piece k starts at the first '<' of the bytes [kP, (k+1)P), P the piece size, and ends
// where piece k + 1 starts; piece 0 starts at the document's start. When those bytes hold
// no '<', piece k starts at kP itself and goes on with the tokenizer of piece k - 1, which
// hands it over. So a piece holds at most 2P bytes, and its worker finds both its ends
// by itself.
//
// A read that fails is a failure at the first byte it did not get, whichever piece read
// it: two pieces read the bytes between a nominal cut and the '<' after it (the one
// before reads ahead to find its end), and a failure in either read ends the listing
// there, as one job's listing ends when every read from that byte on fails. So a piece
// that read ahead waits, before it lexes those bytes, until the next piece has read its
// own. Only a read that ends early without an error is the document's end.
//
// A piece's first numbers are the join of the counts of the pieces before it: each worker
// counts its piece as soon as it has read it, and the starts follow as a running sum. Its
// listing goes into its slot's buffer, and its worker goes on to the next piece without
// waiting for its turn: one worker at a time, whoever finishes a piece while no other
// writes, writes the placed pieces in order, while the others lex. Only a listing larger
// than the buffer makes its worker wait for its place (on a positioned sink, the pieces
// before it placed; on an ordered one, written), and then write as it goes. A piece's
// progress is one Stage, which the waits compare; they take the one mutex a few times a
// piece, never a record.
#include "pipeline.hpp"

#include "read_room.hpp"
#include "xmllex/block_buffer.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/text_count.hpp"
#include "xmllex/tokenizer.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <streambuf>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A piece's listing is held up to this much before it must wait for its turn to write.
constexpr std::size_t listingRoom = std::size_t{2} << 20;

// The slots of so many workers: one for each worker's piece, and half as many again for
// pieces lexed that wait to be written, so that their workers go on to the next. (One a
// worker would hold up to 64 MiB at 15 jobs of a listing three times as long as realistic
// XML's, and list no faster.)
constexpr std::size_t slotsFor(std::size_t workers) { return workers + (workers + 1) / 2; }

constexpr std::uint64_t noPiece = std::numeric_limits<std::uint64_t>::max();

// How far a piece has come; each stage needs the one before it.
enum class Stage : std::uint8_t {
    Claimed,   // a worker has it
    Counted,   // read, folded and counted: `from`, `cut`, `to` and `count` are set
    Numbered,  // `start` is set
    Lexed,     // `held` is set, and `handover` if the next piece goes on with its tokenizer
    Placed,    // `listingStart` and `listingEnd` are set
    Written,   // all of its listing is written, or it gave up
};

// How a piece's text ends, which the next piece's start must match.
enum class Cut : std::uint8_t {
    BeforeBracket,  // at a '<', where the next piece starts afresh
    Continued,      // at a multiple of the piece size: the next piece goes on with this one
    DocumentEnd,    // the document ends here
    ReadFailed,     // what could be read before an error
};

struct Slot {
    std::uint64_t piece = noPiece;
    Stage stage = Stage::Written;
    bool beyond = false;     // read nothing: the document ended before it
    bool continues = false;  // goes on with the tokenizer of the piece before
    std::uint64_t from = 0;  // the offset of its first byte
    std::uint64_t to = 0;    // the offset after its last byte
    Cut cut = Cut::DocumentEnd;
    std::uint64_t failedAt = noPiece;  // the first byte a read of it failed at, if one did
    xmllex::TextNumbers count;
    xmllex::TextNumbers start;
    std::optional<xmllex::Tokenizer> handover;
    std::uint64_t listingEnd = 0;    // the offset after its listing
    std::uint64_t listingStart = 0;  // the offset of its listing, once placed
    std::uint64_t listed = 0;        // bytes of it written from there on
    std::size_t held = 0;            // bytes of it in `listing` not written yet, once lexed
    Failure failure = Failure::None;
    char* listing = nullptr;  // room for listingRoom bytes, the slot's for every piece
};

// The memory of a run, allocated before it starts, so that it allocates nothing more but
// the lexemes' texts: each worker's piece text, and each slot's listing.
struct PipelineMemory {
    std::vector<ReadRoom> texts;
    std::vector<std::unique_ptr<char[]>> listings;
};

// The bytes of a cache line on the machines this runs on.
constexpr std::size_t cacheLine = 64;

// What every worker reads for every record, the record writer, has a cache line of its own:
// beside what the workers write under the lock, each record would wait for that line to come
// back from another core.
struct alignas(cacheLine) Pipeline {
    Pipeline(ByteSource& source, ListingSink& sink, const PipelineOptions& options,
             const std::vector<std::unique_ptr<char[]>>& listings)
        : source(source), sink(sink), pieceSize(options.pieceSize),
          writeRecord(options.writeRecord), slots(listings.size()), moved(listings.size()) {
        for (std::size_t k = 0; k < slots.size(); ++k) {
            slots[k].listing = listings[k].get();
        }
    }

    ByteSource& source;
    ListingSink& sink;
    const std::size_t pieceSize;
    const RecordWriter writeRecord;

    alignas(cacheLine) std::mutex mutex;
    std::vector<Slot> slots;
    // One wait for each slot, where the piece after its piece waits, so that a stage that
    // moves wakes that one worker; and one for the workers that wait to claim a piece, of
    // which one is woken at a time: each claims the same next piece.
    std::vector<std::condition_variable> moved;
    std::condition_variable freed;
    std::uint64_t next = 0;             // the next piece to claim
    std::uint64_t lastPiece = noPiece;  // the last piece listed, once known
    std::uint64_t lowestReading = 0;    // the first piece that may not have read yet
    std::uint64_t lowestUnplaced = 0;   // the first piece not placed yet
    std::uint64_t lowestUnwritten = 0;  // the first piece not written
    bool writing = false;               // a worker writes placed pieces

    Slot& slot(std::uint64_t k) { return slots[k % slots.size()]; }

    // Whether piece k has reached `stage`; a slot taken by a later piece is past all.
    bool reached(std::uint64_t k, Stage stage) {
        const Slot& s = slot(k);
        return s.piece != noPiece && s.piece >= k && (s.piece > k || s.stage >= stage);
    }

    // Waits (the lock held) until the piece before k reaches `stage`; false when k is past
    // the last piece listed, and gives up.
    bool awaitBefore(std::unique_lock<std::mutex>& lock, std::uint64_t k, Stage stage) {
        if (k > 0) {
            moved[(k - 1) % moved.size()].wait(
                lock, [&] { return k > lastPiece || reached(k - 1, stage); });
        }
        return k <= lastPiece;
    }

    void endAt(std::uint64_t k) {
        if (k < lastPiece) {
            lastPiece = k;
            for (std::condition_variable& wait : moved) {
                wait.notify_all();
            }
            freed.notify_all();
        }
    }

    void advance(std::uint64_t k, Stage stage) {
        slot(k).stage = stage;
        if (stage >= Stage::Counted) {
            std::uint64_t low = lowestReading;
            while (low < next && reached(low, Stage::Counted)) {
                ++low;
            }
            if (low != lowestReading) {
                lowestReading = low;
                source.readBefore(low);
            }
        }
        moved[k % moved.size()].notify_all();
        if (stage >= Stage::Placed) {
            freed.notify_one();
        }
    }
};

// A piece's listing: into its slot's buffer, and written at the piece's place each time the
// buffer fills, once that place is known.
class PieceListing : public xmllex::BlockBuffer {
public:
    PieceListing(Pipeline& p, std::uint64_t k)
        : p_(p), k_(k), slot_(p.slot(k)), buffer_(slot_.listing) {}

    // The bytes held that are not written yet.
    std::size_t held() const { return static_cast<std::size_t>(pptr() - pbase()); }

protected:
    std::span<char> nextBlock(std::span<const char> written) override {
        if (!written.empty()) {
            place();
            if (!p_.sink.write(slot_.listingStart + slot_.listed, written.data(), written.size())) {
                throw Failure::CannotWrite;
            }
            slot_.listed += written.size();
        }
        return {buffer_, listingRoom};
    }

private:
    // Waits for the piece's place, for a listing too large to be held: the pieces before it
    // placed (a positioned sink) or written (an ordered one). Throws Failure::None when a
    // piece before it was the last.
    void place() {
        if (placed_) {
            return;
        }
        std::unique_lock lock(p_.mutex);
        const Stage turn = p_.sink.positioned() ? Stage::Placed : Stage::Written;
        if (!p_.awaitBefore(lock, k_, turn)) {
            throw Failure::None;
        }
        slot_.listingStart = k_ == 0 ? 0 : p_.slot(k_ - 1).listingEnd;
        placed_ = true;
    }

    Pipeline& p_;
    std::uint64_t k_;
    Slot& slot_;  // its start and the bytes written are the piece's own to set
    char* buffer_;
    bool placed_ = false;
};

// A piece's text, read and folded, in its worker's memory: the text of its own bytes
// first, then that of the bytes it read ahead, up to the next piece's start, which the
// next piece reads too.
struct PieceText {
    char* text = nullptr;
    std::size_t size = 0;
    std::size_t ownSize = 0;  // the characters of its own bytes
    bool readAhead = false;   // it read into the next piece's bytes
    xmllex::TextConversion afterOwn;
};

// Reads piece k into `bytes` (room for 2P + 1 bytes, and one before them) and folds it into
// text there.
PieceText readPiece(Pipeline& p, std::uint64_t k, char* bytes, Slot& s) {
    const std::size_t size = p.pieceSize;
    const std::uint64_t base = k * size;
    const Bytes own = p.source.readAt(base, bytes, size);
    std::size_t first = 0;
    if (k > 0) {
        const void* pOpen = std::memchr(bytes, '<', own.size);
        first = pOpen != nullptr ? static_cast<std::size_t>(static_cast<const char*>(pOpen) - bytes)
                                 : 0;
        s.continues = pOpen == nullptr;
        s.beyond = own.size == 0 && !own.failed;
    }
    s.from = base + first;
    std::size_t last = own.size;  // of the bytes, the one after the piece's end
    char nextByte = 0;            // the first byte of the next piece when it goes on with this one
    if (own.failed) {
        s.cut = Cut::ReadFailed;
        s.failedAt = base + own.size;
    } else if (own.size < size) {
        s.cut = Cut::DocumentEnd;
    } else {
        // the next piece's start: its bytes up to their first '<', read a little at a time
        s.cut = Cut::DocumentEnd;
        std::size_t seen = 0;
        std::size_t step = 4096;
        while (seen < size) {
            const std::size_t want = std::min(step, size - seen);
            const Bytes more = p.source.readAt(base + size + seen, bytes + size + seen, want);
            if (more.failed) {
                s.failedAt = base + size + seen + more.size;  // after a '<' too: the next
                                                              // piece's text ends there
            }
            const void* pOpen = std::memchr(bytes + size + seen, '<', more.size);
            if (pOpen != nullptr) {
                last = static_cast<std::size_t>(static_cast<const char*>(pOpen) - bytes);
                s.cut = Cut::BeforeBracket;
                break;
            }
            seen += more.size;
            if (more.failed) {
                last = size + seen;  // the text before the error is listed, as one job lists it
                s.cut = Cut::ReadFailed;
                break;
            }
            if (more.size < want) {
                break;
            }
            step *= 2;
        }
        if (s.cut == Cut::DocumentEnd && seen > 0) {
            s.cut = Cut::Continued;  // the next piece holds no '<': it goes on with this one
            nextByte = bytes[size];
        }
    }
    s.to = base + last;
    PieceText piece;
    piece.text = bytes + first - 1;
    piece.readAhead = own.size == size && !own.failed && s.cut != Cut::Continued;
    xmllex::TextConversion conversion;
    const std::size_t ownEnd = std::min(last, own.size);
    std::size_t n = xmllex::convertPiece(conversion, {bytes + first, ownEnd - first}, piece.text);
    piece.ownSize = n;
    piece.afterOwn = conversion;
    n += xmllex::convertPiece(conversion, {bytes + ownEnd, last - ownEnd}, piece.text + n);
    switch (s.cut) {
        case Cut::BeforeBracket:
        case Cut::Continued: {
            // a CR at the end stays unless the next byte is an LF, which only the first of
            // a piece that goes on with this one can be
            if (conversion.pendingReturn && nextByte != '\n') {
                piece.text[n++] = '\r';
            }
            break;
        }
        case Cut::DocumentEnd: {
            n += xmllex::convertEnd(conversion, piece.text + n);
            break;
        }
        case Cut::ReadFailed: {
            break;  // as one job: a CR that waited for the next byte is not listed
        }
    }
    piece.size = n;
    s.count = xmllex::countOf(std::string_view(piece.text, n));
    return piece;
}

// Whether a read that failed at byte `at` ends piece s's text before it ends: the text of
// the bytes from `at` on is not listed, nor the '<' or the document's end after them.
bool cutsShort(const Slot& s, std::uint64_t at) {
    return at >= s.from && (at < s.to || (at == s.to && s.cut != Cut::ReadFailed));
}

// Where a read of the next piece failed inside the bytes piece k read ahead, or noPiece:
// waits until the next piece is read, unless it is never to be.
std::uint64_t failureAhead(Pipeline& p, std::uint64_t k) {
    std::unique_lock lock(p.mutex);
    p.moved[(k + 1) % p.moved.size()].wait(lock, [&] {
        return (k + 1 >= p.next && k + 1 > p.lastPiece) || p.reached(k + 1, Stage::Counted);
    });
    if (!p.reached(k + 1, Stage::Counted)) {
        return noPiece;
    }
    const std::uint64_t at = p.slot(k + 1).failedAt;
    return cutsShort(p.slot(k), at) ? at : noPiece;
}

// The text of the bytes [from, failedAt) into `out`, after `conversion`: a read of them
// failed at `failedAt`, in another piece's read, and they are read again into `raw`
// (where they were read first, behind `out`). One job lists the text of the bytes before
// the first that failed when every read from there on fails, so a failure of this read
// comes earlier still; a CR that waited for the next byte is not listed.
std::size_t textBefore(Pipeline& p, std::uint64_t from, std::uint64_t failedAt, char* raw,
                       char* out, xmllex::TextConversion conversion) {
    const Bytes again = p.source.readAt(from, raw, static_cast<std::size_t>(failedAt - from));
    return xmllex::convertPiece(conversion, {raw, again.size}, out);
}

// Whether piece k starts where the piece before it ended, as that piece saw it: a file
// that changes while it is read may make them disagree, and the listing then ends with
// the piece before, a prefix of the document.
bool follows(const Slot& before, const Slot& s) {
    if (s.beyond || s.from != before.to) {
        return false;
    }
    return before.cut == Cut::Continued ? s.continues : !s.continues;
}

// Writes what piece k holds of its listing at its place, the lock held (and let go for the
// write), and marks it written. A failed write makes it the last piece.
void writeHeld(Pipeline& p, std::uint64_t k, std::unique_lock<std::mutex>& lock) {
    Slot& s = p.slot(k);
    lock.unlock();
    const bool wrote = s.held == 0 || p.sink.write(s.listingStart + s.listed, s.listing, s.held);
    lock.lock();
    if (wrote) {
        s.listed += s.held;
    } else {
        s.failure = Failure::CannotWrite;
        p.endAt(k);
    }
    p.advance(k, Stage::Written);
}

// Whether piece k is the piece of its slot and at exactly `stage`.
bool isAt(Pipeline& p, std::uint64_t k, Stage stage) {
    return k <= p.lastPiece && k < p.next && p.slot(k).piece == k && p.slot(k).stage == stage;
}

// Places the lexed pieces whose place is known now, and, unless another worker is at it,
// writes the placed pieces in order. Called with the lock held, by a worker that has
// finished lexing its piece. One writer at a time, on either sink: writes into one file
// from several threads at once wait for each other in the kernel, spinning on the file's
// lock (half the processor time of a run into a fresh file), where the waiting workers
// could lex.
void passOn(Pipeline& p, std::unique_lock<std::mutex>& lock) {
    for (std::uint64_t k = p.lowestUnplaced; isAt(p, k, Stage::Lexed); k = ++p.lowestUnplaced) {
        Slot& s = p.slot(k);
        s.listingStart = k == 0 ? 0 : p.slot(k - 1).listingEnd;
        s.listingEnd = s.listingStart + s.listed + s.held;
        p.advance(k, Stage::Placed);
    }
    if (!p.writing) {
        p.writing = true;
        for (std::uint64_t k = p.lowestUnwritten; isAt(p, k, Stage::Placed);
             k = ++p.lowestUnwritten) {
            writeHeld(p, k, lock);
        }
        p.writing = false;
    }
}

void lexPiece(Pipeline& p, std::uint64_t k, char* pieceBytes) {
    Slot& s = p.slot(k);
    PieceText piece = readPiece(p, k, pieceBytes, s);
    std::unique_lock lock(p.mutex);
    if (s.cut == Cut::DocumentEnd || s.cut == Cut::ReadFailed) {
        p.endAt(k);
    }
    p.advance(k, Stage::Counted);
    if (!p.awaitBefore(lock, k, Stage::Numbered)) {
        throw Failure::None;
    }
    if (k > 0 && !follows(p.slot(k - 1), s)) {
        p.endAt(k - 1);
        throw Failure::None;
    }
    // the piece before read ahead into this one's bytes, and failed there
    Failure failure = s.cut == Cut::ReadFailed ? Failure::CannotRead : Failure::None;
    if (const std::uint64_t at = k > 0 ? p.slot(k - 1).failedAt : noPiece; cutsShort(s, at)) {
        p.endAt(k);
        s.cut = Cut::ReadFailed;
        s.to = at;
        failure = Failure::CannotRead;
        lock.unlock();
        piece.size = textBefore(p, s.from, at, pieceBytes, pieceBytes - 1, {});
        piece.text = pieceBytes - 1;
        piece.ownSize = piece.size;
        piece.readAhead = false;
        lock.lock();
    }
    s.start =
        k == 0 ? xmllex::TextNumbers{} : xmllex::joined(p.slot(k - 1).start, p.slot(k - 1).count);
    p.advance(k, Stage::Numbered);
    std::optional<xmllex::Tokenizer> tokenizer;
    if (s.continues) {
        if (!p.awaitBefore(lock, k, Stage::Lexed) || !p.slot(k - 1).handover) {
            throw Failure::None;
        }
        tokenizer = std::move(p.slot(k - 1).handover);
    }
    lock.unlock();
    if (!tokenizer) {
        tokenizer = xmllex::tokenizerAt<char>(s.start);
    }
    PieceListing listing(p, k);
    try {
        xmllex::KeptNumbers kept;  // for the piece's records alone
        auto write = [&listing, &kept,
                      &writeRecord = p.writeRecord](const xmllex::LexemeView<char>& l) {
            if (!writeRecord(listing, l, kept)) {
                throw Failure::CannotWrite;
            }
        };
        xmllex::feed(*tokenizer, {piece.text, piece.ownSize}, xmllex::sinkTo<char>(write));
        // a read that failed in the bytes read ahead is the end, wherever it was read
        if (piece.readAhead) {
            if (const std::uint64_t at = failureAhead(p, k); at != noPiece) {
                const std::uint64_t ahead = (k + 1) * p.pieceSize;
                piece.size = piece.ownSize + textBefore(p, ahead, at, pieceBytes + p.pieceSize,
                                                        piece.text + piece.ownSize, piece.afterOwn);
                const std::lock_guard guard(p.mutex);
                s.cut = Cut::ReadFailed;
                s.to = at;
                failure = Failure::CannotRead;
            }
        }
        xmllex::feed(*tokenizer, {piece.text + piece.ownSize, piece.size - piece.ownSize},
                     xmllex::sinkTo<char>(write));
        if (s.cut == Cut::BeforeBracket) {
            // the next piece's first character: it completes what it completes in one run
            xmllex::feed(*tokenizer, "<", xmllex::sinkTo<char>(write));
        } else if (s.cut == Cut::DocumentEnd) {
            xmllex::finish(*tokenizer);
        }
    } catch (const std::bad_alloc&) {
        failure = Failure::OutOfMemory;  // the records before it are listed, as in one run
    }
    lock.lock();
    if (failure != Failure::None) {
        s.failure = failure;
        p.endAt(k);
    } else if (s.cut == Cut::Continued) {
        s.handover = std::move(tokenizer);
    }
    s.held = listing.held();
    p.advance(k, Stage::Lexed);
    passOn(p, lock);
}

void work(Pipeline& p, char* pieceBytes) {
    std::unique_lock lock(p.mutex);
    while (true) {
        // the slot is free once its piece is written and the piece after it has taken
        // from it all it needs; another worker may claim the piece meanwhile
        p.freed.wait(lock, [&] {
            const Slot& s = p.slot(p.next);
            return p.next > p.lastPiece || s.piece == noPiece ||
                   (s.stage == Stage::Written && p.reached(s.piece + 1, Stage::Placed));
        });
        const std::uint64_t k = p.next;
        if (k > p.lastPiece) {
            return;
        }
        ++p.next;
        p.freed.notify_one();  // the next piece may be free to claim as well
        Slot& s = p.slot(k);
        char* const listing = s.listing;
        s = Slot{};
        s.piece = k;
        s.listing = listing;
        s.stage = Stage::Claimed;
        lock.unlock();
        // a piece that gives up is written off here; one that is written may already have
        // passed its slot on
        std::optional<Failure> failure;
        try {
            lexPiece(p, k, pieceBytes);
        } catch (const Failure& f) {
            failure = f;
        } catch (const std::bad_alloc&) {
            failure = Failure::OutOfMemory;
        }
        lock.lock();
        if (failure) {
            if (*failure != Failure::None) {
                s.failure = *failure;
                p.endAt(k);
            }
            p.advance(k, Stage::Written);
        }
    }
}

}  // namespace

unsigned jobsFor(unsigned asked) {
    if (asked == 0) {
        asked = std::thread::hardware_concurrency();  // 0 when it cannot tell
    }
    return std::clamp(asked, 1U, maxJobs);
}

PipelineResult listPieces(ByteSource& source, ListingSink& sink, const PipelineOptions& options) {
    PipelineOptions o = options;
    // twice a piece must stay far from overflowing
    o.pieceSize = std::clamp<std::size_t>(o.pieceSize, 1, std::size_t{1} << 28);
    const unsigned jobs = std::min(jobsFor(o.jobs), maxWorkers);
    // the memory of as many workers as there is room for: under a memory limit, fewer
    PipelineMemory memory;
    try {
        memory.texts.reserve(jobs);
        memory.listings.reserve(slotsFor(jobs));
        while (memory.texts.size() < jobs) {
            ReadRoom text(1, 2 * o.pieceSize + 1);
            while (memory.listings.size() < slotsFor(memory.texts.size() + 1)) {
                memory.listings.push_back(std::make_unique_for_overwrite<char[]>(listingRoom));
            }
            memory.texts.push_back(std::move(text));
        }
    } catch (const std::bad_alloc&) {
        // the lexemes' texts need room too, as they have with one job: one worker fewer
        if (!memory.texts.empty()) {
            memory.texts.pop_back();
        }
        memory.listings.resize(slotsFor(memory.texts.size()));
    }
    PipelineResult result;
    std::optional<Pipeline> pipeline;
    try {
        if (memory.texts.size() >= 2) {
            pipeline.emplace(source, sink, o, memory.listings);
        }
    } catch (const std::bad_alloc&) {
    }
    if (!pipeline) {
        return result;  // nothing read: one job lists the document
    }
    Pipeline& p = *pipeline;
    {
        std::vector<std::thread> threads;
        try {
            threads.reserve(memory.texts.size() - 1);
            // as many more workers as the system gives: each thread's stack takes memory too
            for (std::size_t k = 1; k < memory.texts.size(); ++k) {
                threads.emplace_back([&p, text = memory.texts[k].reads] { work(p, text); });
            }
        } catch (const std::system_error&) {
        } catch (const std::bad_alloc&) {
        }
        // a piece waits for the next one's read, which a worker of its own must do: with
        // none started, nothing is read yet, and one job lists the document
        if (threads.empty()) {
            return result;
        }
        result.started = true;
        work(p, memory.texts[0].reads);
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    const Slot& last = p.slot(p.lastPiece);
    result.failure = last.failure;
    result.listed = last.listingStart + last.listed;
    result.readTo = last.to;
    return result;
}
