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
// publishes its piece's count as soon as it has read it, and the numbering frontier, moved
// by whichever worker publishes the next count, gives each counted piece its start. Its
// listing goes into its slot's buffer, and its worker goes on to the next piece without
// waiting for its turn: the placing frontier gives each lexed piece its listing's offset,
// and the writing frontier writes the placed pieces in order, one writer at a time, while
// the others lex. Only a listing larger than the buffer makes its worker wait for its
// place (on a positioned sink, the piece before it placed; on an ordered one, written),
// and then write what does not fit itself.
//
// A piece's state is one atomic value in its slot, its piece and stage, with the data it
// tells beside it; the frontiers and the waits compare it. Nothing takes a lock: a worker
// that must wait (for its start, for a slot to reuse, for the piece before it to hand its
// tokenizer over, for the next piece's read) spins briefly and then sleeps on the state it
// waits for (std::atomic::wait), and whoever moves that state wakes it alone.
#include "pipeline.hpp"

#include "platform.hpp"
#include "read_room.hpp"
#include "xmllex/block_buffer.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/text_count.hpp"
#include "xmllex/tokenizer.hpp"

#include <algorithm>
#include <atomic>
#ifdef _WIN32
#include <condition_variable>
#include <mutex>
#endif
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <streambuf>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A piece's listing is held up to this much; a longer one is written as it goes, once its
// place is known.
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
    Counted,   // read, folded and counted: `from`, `cut`, `to`, `count`, `failedAt` are set
    Numbered,  // `start` is set
    Lexed,     // `held` and `failure` are set, and `handover` if the next piece goes on with
               // its tokenizer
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

// A slot's state, one value: its piece and that piece's stage, which rise together (0 is
// before the first piece), and below them a count of the ends the run has come to, which
// changes the value so that whoever waits on it looks again at the last piece.
constexpr std::uint64_t stateOf(std::uint64_t piece, Stage stage) {
    return ((piece + 1) << 8) | (static_cast<std::uint64_t>(stage) << 4);
}
constexpr std::uint64_t withoutEnds(std::uint64_t state) { return state & ~std::uint64_t{15}; }

// The bytes of a cache line on the machines this runs on.
constexpr std::size_t cacheLine = 64;

// A piece's state, and its data beside it: each field is written by one thread before the
// state that tells it is stored, and read by others after they have seen that state.
struct alignas(cacheLine) Slot {
    std::atomic<std::uint64_t> state{0};
    bool beyond = false;     // read nothing: the document ended before it
    bool continues = false;  // goes on with the tokenizer of the piece before
    std::uint64_t from = 0;  // the offset of its first byte
    std::uint64_t to = 0;    // the offset after its last byte
    Cut cut = Cut::DocumentEnd;
    std::uint64_t listedTo = 0;        // the offset after the last byte it listed, once lexed
    std::uint64_t failedAt = noPiece;  // the first byte a read of it failed at, if one did
    xmllex::TextNumbers count;
    xmllex::TextNumbers start;
    std::optional<xmllex::Tokenizer> handover;
    std::uint64_t listingStart = 0;  // the offset of its listing, once placed
    std::uint64_t listingEnd = 0;    // the offset after its listing
    std::uint64_t listed = 0;        // bytes of it written from there on
    std::size_t held = 0;            // bytes of it in `listing` not written yet, once lexed
    Failure failure = Failure::None;
    char* listing = nullptr;  // room for listingRoom bytes, the slot's for every piece

    // Whether the slot's piece is past piece k, or is k at `stage` or further.
    bool reached(std::uint64_t k, Stage stage) const {
        return withoutEnds(state.load()) >= stateOf(k, stage);
    }
};

// Moves over the consecutive pieces that have reached a stage, taking each to the next: one
// thread at a time, whichever finds the next piece ready; one that finds another at it
// leaves the work to it, which looks once more before it lets go.
struct Frontier {
    std::atomic<std::uint64_t> next{0};  // the first piece it has not passed
    std::atomic<bool> busy{false};
};

// The memory of a run, allocated before it starts, so that it allocates nothing more but
// the lexemes' texts: each worker's piece text, and each slot's listing.
struct PipelineMemory {
    std::vector<ReadRoom> texts;
    std::vector<std::unique_ptr<char[]>> listings;
};

// A brief spin before a wait sleeps: the pieces a worker waits for are mostly a few
// microseconds away, and a sleep and its wake-up cost more.
constexpr int spins = 4000;

struct Pipeline {
    Pipeline(ByteSource& source, ListingSink& sink, const PipelineOptions& options,
             const std::vector<std::unique_ptr<char[]>>& listings)
        : source(source), sink(sink), pieceSize(options.pieceSize),
          writeRecord(options.writeRecord), slots(listings.size()) {
        for (std::size_t k = 0; k < slots.size(); ++k) {
            slots[k].listing = listings[k].get();
        }
    }

    ByteSource& source;
    ListingSink& sink;
    const std::size_t pieceSize;
    const RecordWriter writeRecord;
    std::vector<Slot> slots;

    alignas(cacheLine) std::atomic<std::uint64_t> next{0};             // the next piece to claim
    alignas(cacheLine) std::atomic<std::uint64_t> lastPiece{noPiece};  // once known
    alignas(cacheLine) Frontier numbering;  // gives each counted piece its start
    alignas(cacheLine) Frontier placing;    // gives each lexed piece its listing's offset
    alignas(cacheLine) Frontier writing;    // writes the placed pieces in order

    Slot& slot(std::uint64_t k) { return slots[k % slots.size()]; }

    bool beyondEnd(std::uint64_t k) const { return k > lastPiece.load(); }

    // Waits until `ready` holds, which only the state of piece k's slot or the run's end
    // can make true.
    template <typename Ready>
    void await(std::uint64_t k, Ready ready) {
        std::atomic<std::uint64_t>& state = slot(k).state;
        for (int n = 0; n < spins; ++n) {
            if (ready()) {
                return;
            }
        }
        while (true) {
            const std::uint64_t seen = state.load();
            if (ready()) {
                return;
            }
#ifdef _WIN32
            // MinGW's std::atomic::wait hung here under Wine (4 jobs on 3-byte pieces), and
            // a sleep of the smallest length Windows gives takes a millisecond or more: the
            // waits there sleep on one condition variable, which every state that moves
            // wakes
            static_cast<void>(seen);
            std::unique_lock lock(gate);
            moved.wait(lock, ready);
            return;
#else
            state.wait(seen);
#endif
        }
    }

#ifdef _WIN32
    std::mutex gate;
    std::condition_variable moved;

    void wakeAll() {
        { const std::lock_guard lock(gate); }
        moved.notify_all();
    }
#else
    // each wait sleeps on its own value
    void wakeAll() {}
#endif

    void advance(std::uint64_t k, Stage stage) {
        std::atomic<std::uint64_t>& state = slot(k).state;
        state.store(stateOf(k, stage));
        state.notify_all();
        wakeAll();
    }

    // Piece k is the last one listed, or one before it is already: every wait looks again.
    void endAt(std::uint64_t k) {
        std::uint64_t last = lastPiece.load();
        while (k < last && !lastPiece.compare_exchange_weak(last, k)) {
        }
        if (k >= last) {
            return;
        }
        for (Slot& s : slots) {
            std::uint64_t seen = s.state.load();
            while (!s.state.compare_exchange_weak(seen, withoutEnds(seen) | ((seen + 1) & 15))) {
            }
            s.state.notify_all();
        }
        wakeAll();
    }
};

// Takes the frontier over each next piece that has reached `stage` (and is listed, unless
// `pastEnd`), calling `step` on it; `step` moves it to the next stage.
template <typename Step>
void move(Pipeline& p, Frontier& frontier, Stage stage, bool pastEnd, Step step) {
    const auto ready = [&](std::uint64_t k) {
        return k < p.next.load() && p.slot(k).reached(k, stage) && (pastEnd || !p.beyondEnd(k));
    };
    while (!frontier.busy.exchange(true)) {
        std::uint64_t k = frontier.next.load();
        while (ready(k)) {
            step(k);
            frontier.next.store(++k);
        }
        frontier.busy.store(false);
        // a piece that became ready while this thread held the frontier found it busy
        if (!ready(k)) {
            return;
        }
    }
}

// A piece's listing: into its slot's buffer, and, for a listing longer than the buffer,
// written at the piece's place each time the buffer fills, once that place is known.
class PieceListing : public xmllex::BlockBuffer {
public:
    PieceListing(Pipeline& p, std::uint64_t k) : p_(p), k_(k), slot_(p.slot(k)) {}

    // The bytes held that are not written yet.
    std::size_t held() const { return static_cast<std::size_t>(pptr() - pbase()); }
    bool failed() const { return failed_; }

protected:
    std::span<char> nextBlock(std::span<const char> written) override {
        if (!written.empty() && place() &&
            !p_.sink.write(slot_.listingStart + slot_.listed, written.data(), written.size())) {
            failed_ = true;
        }
        // the bytes of a piece that is not listed, or after a failed write, are dropped
        if (!failed_ && placed_) {
            slot_.listed += written.size();
        }
        return {slot_.listing, listingRoom};
    }

private:
    // Waits for the piece's place, for a listing too long to be held: the pieces before it
    // placed (a positioned sink) or written (an ordered one, which this piece writes to
    // while no other piece can). False when the piece is not listed.
    bool place() {
        if (placed_ || k_ == 0) {
            placed_ = !p_.beyondEnd(k_);
            return placed_ && !failed_;
        }
        const Stage turn = p_.sink.positioned() ? Stage::Placed : Stage::Written;
        p_.await(k_ - 1, [&] { return p_.beyondEnd(k_) || p_.slot(k_ - 1).reached(k_ - 1, turn); });
        if (p_.beyondEnd(k_)) {
            return false;
        }
        slot_.listingStart = p_.slot(k_ - 1).listingEnd;
        placed_ = true;
        return !failed_;
    }

    Pipeline& p_;
    std::uint64_t k_;
    Slot& slot_;  // its start and the bytes written are the piece's own to set
    bool placed_ = false;
    bool failed_ = false;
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
    Slot& next = p.slot(k + 1);
    // a piece that is claimed is read; none is claimed past the last
    const auto unread = [&] { return k + 1 >= p.next.load() && p.beyondEnd(k + 1); };
    p.await(k + 1, [&] { return next.reached(k + 1, Stage::Counted) || unread(); });
    if (!next.reached(k + 1, Stage::Counted)) {
        return noPiece;
    }
    const std::uint64_t at = next.failedAt;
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

// The numbering frontier's step: piece k's start is the join of the counts before it. A piece
// that does not start where the one before it ended (a file that changed) ends the listing
// with the one before.
void numberPiece(Pipeline& p, std::uint64_t k) {
    Slot& s = p.slot(k);
    if (k > 0) {
        const Slot& before = p.slot(k - 1);
        if (!follows(before, s)) {
            p.endAt(k - 1);
        }
        s.start = xmllex::joined(before.start, before.count);
    }
    p.source.readBefore(k + 1);
    p.advance(k, Stage::Numbered);
}

// The placing frontier's step: piece k's listing follows the one before.
void placePiece(Pipeline& p, std::uint64_t k) {
    Slot& s = p.slot(k);
    s.listingStart = k == 0 ? 0 : p.slot(k - 1).listingEnd;
    s.listingEnd = s.listingStart + s.listed + s.held;
    p.advance(k, Stage::Placed);
}

// The writing frontier's step: what piece k holds of its listing, written at its place. A
// failed write makes it the last piece. One writer at a time, on either sink: writes into
// one file from several threads at once wait for each other in the kernel, spinning on the
// file's lock, where the waiting workers could lex. A listing longer than its buffer is the
// exception: its own worker writes what does not fit (PieceListing), into a positioned
// sink beside this writer.
void writePiece(Pipeline& p, std::uint64_t k) {
    Slot& s = p.slot(k);
    if (s.held > 0 && !p.sink.write(s.listingStart + s.listed, s.listing, s.held)) {
        s.failure = Failure::CannotWrite;
        p.endAt(k);
    } else {
        s.listed += s.held;
    }
    p.advance(k, Stage::Written);
}

// Lexes piece k, which its worker has claimed, and hands it on; it ends Lexed, or Written
// when it is not listed.
void lexPiece(Pipeline& p, std::uint64_t k, char* pieceBytes) {
    Slot& s = p.slot(k);
    PieceText piece = readPiece(p, k, pieceBytes, s);
    if (s.cut == Cut::DocumentEnd || s.cut == Cut::ReadFailed) {
        p.endAt(k);
    }
    p.advance(k, Stage::Counted);
    move(p, p.numbering, Stage::Counted, true, [&p](std::uint64_t n) { numberPiece(p, n); });
    p.await(k, [&] { return s.reached(k, Stage::Numbered); });
    if (p.beyondEnd(k)) {
        p.advance(k, Stage::Written);
        return;
    }
    // how its text ends, and where, as it is listed: the next piece compares the slot's own
    Cut cut = s.cut;
    s.listedTo = s.to;
    Failure failure = cut == Cut::ReadFailed ? Failure::CannotRead : Failure::None;
    // the piece before read ahead into this one's bytes, and failed there
    if (const std::uint64_t at = k > 0 ? p.slot(k - 1).failedAt : noPiece; cutsShort(s, at)) {
        cut = Cut::ReadFailed;
        s.listedTo = at;
        failure = Failure::CannotRead;
        p.endAt(k);
        piece.size = textBefore(p, s.from, at, pieceBytes, pieceBytes - 1, {});
        piece.text = pieceBytes - 1;
        piece.ownSize = piece.size;
        piece.readAhead = false;
    }
    std::optional<xmllex::Tokenizer> tokenizer;
    if (s.continues) {
        Slot& before = p.slot(k - 1);
        p.await(k - 1, [&] { return before.reached(k - 1, Stage::Lexed); });
        if (p.beyondEnd(k) || !before.handover) {
            p.advance(k, Stage::Written);
            return;
        }
        tokenizer = std::move(before.handover);
    } else {
        tokenizer = xmllex::tokenizerAt<char>(s.start);
    }
    PieceListing listing(p, k);
    try {
        xmllex::KeptNumbers kept;  // for the piece's records alone
        bool taken = true;
        auto write = [&](const xmllex::LexemeView<char>& lexeme) {
            taken = p.writeRecord(listing, lexeme, kept) && taken;
        };
        xmllex::feed(*tokenizer, {piece.text, piece.ownSize}, xmllex::sinkTo<char>(write));
        // a read that failed in the bytes read ahead is the end, wherever it was read
        if (piece.readAhead) {
            if (const std::uint64_t at = failureAhead(p, k); at != noPiece) {
                const std::uint64_t ahead = (k + 1) * p.pieceSize;
                piece.size = piece.ownSize + textBefore(p, ahead, at, pieceBytes + p.pieceSize,
                                                        piece.text + piece.ownSize, piece.afterOwn);
                cut = Cut::ReadFailed;
                s.listedTo = at;
                failure = Failure::CannotRead;
            }
        }
        xmllex::feed(*tokenizer, {piece.text + piece.ownSize, piece.size - piece.ownSize},
                     xmllex::sinkTo<char>(write));
        if (cut == Cut::BeforeBracket) {
            // the next piece's first character: it completes what it completes in one run
            xmllex::feed(*tokenizer, "<", xmllex::sinkTo<char>(write));
        } else if (cut == Cut::DocumentEnd) {
            xmllex::finish(*tokenizer);
        }
        if (!taken || listing.failed()) {
            failure = Failure::CannotWrite;
        }
    } catch (const std::bad_alloc&) {
        failure = Failure::OutOfMemory;  // the records before it are listed, as in one run
    }
    if (failure != Failure::None) {
        s.failure = failure;
        p.endAt(k);
    } else if (cut == Cut::Continued) {
        s.handover = std::move(tokenizer);
    }
    // after a failed write the listing ends where that write began
    s.held = failure == Failure::CannotWrite ? 0 : listing.held();
    p.advance(k, Stage::Lexed);
    move(p, p.placing, Stage::Lexed, false, [&p](std::uint64_t n) { placePiece(p, n); });
    move(p, p.writing, Stage::Placed, false, [&p](std::uint64_t n) { writePiece(p, n); });
}

// Claims piece after piece until the last is claimed. Piece k's slot is free once the
// piece that held it and the piece after that one are written, or gave up: the piece after
// takes from it until then.
void work(Pipeline& p, char* pieceBytes) {
    const std::uint64_t slots = p.slots.size();
    while (true) {
        std::uint64_t k = p.next.load();
        const auto free = [&] {
            return k < slots || (p.slot(k - slots).reached(k - slots, Stage::Written) &&
                                 p.slot(k + 1 - slots).reached(k + 1 - slots, Stage::Written));
        };
        if (k >= slots) {
            p.await(k + 1 - slots, [&] { return free() || p.beyondEnd(k); });
        }
        // a slot freed by pieces that gave up is freed after the end that made them: seen
        // free, the end is seen too
        const bool isFree = free();
        if (p.beyondEnd(k)) {
            return;
        }
        // another worker may have claimed it meanwhile
        if (!isFree || !p.next.compare_exchange_strong(k, k + 1)) {
            continue;
        }
        Slot& s = p.slot(k);
        char* const listing = s.listing;
        s.beyond = false;
        s.continues = false;
        s.failedAt = noPiece;
        s.handover.reset();
        s.listingStart = 0;
        s.listed = 0;
        s.held = 0;
        s.failure = Failure::None;
        s.listing = listing;
        p.advance(k, Stage::Claimed);
        lexPiece(p, k, pieceBytes);
    }
}

}  // namespace

unsigned jobsFor(unsigned asked) {
    return std::clamp(asked == 0 ? platform::coresAllowed() : asked, 1U, maxJobs);
}

PipelineResult listPieces(ByteSource& source, ListingSink& sink, const PipelineOptions& options) {
    PipelineOptions o = options;
    // twice a piece must stay far from overflowing
    o.pieceSize = std::clamp<std::size_t>(o.pieceSize, 1, std::size_t{1} << 28);
    const unsigned jobs = std::clamp(o.jobs, 1U, maxWorkers);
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
    const Slot& last = p.slot(p.lastPiece.load());
    result.failure = last.failure;
    result.listed = last.listingStart + last.listed;
    result.readTo = last.listedTo;
    return result;
}
