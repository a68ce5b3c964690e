// The parallel listing. Why it is exact: '<' sets the state to OpenTag in every state and
// clears the text, so the tokenizer forgets everything there but the counters and an inner
// text that the '<' completes, with the '<''s own numbers. A piece that starts at a '<' is
// lexed by a fresh tokenizer whose counters are set to that point, and the piece before it
// ends by feeding that one '<', which completes its pending inner text (or settles the
// look-ahead of the blanks before it) and emits nothing else.
//
// Threads: the caller's thread reads and cuts the text, `jobs` workers lex and format the
// pieces, one writer writes their listings in order. They share one mutex, taken a few
// times a piece and once an output chunk, never a record. Pieces live in a ring of
// `maxPieces` slots, and output in chunks from a pool of `maxChunks`: memory stays the
// same whatever the document's size, and the slots and chunks are used again, already in
// memory.
#include "parallel_listing.hpp"

#include "xmllex/lexer.hpp"
#include "xmllex/tokenizer.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Output is handed from a worker to the writer in chunks of this size: large enough that
// a write costs little per byte, and that the writer, whose speed is the program's when the
// listing goes to a file, seldom has to wake a worker (a wake costs it some microseconds).
constexpr std::size_t chunkSize = std::size_t{512} << 10;

using Chunk = std::unique_ptr<char[]>;

struct FilledChunk {
    Chunk bytes;
    std::size_t size = 0;
};

// The numbers of a piece's first character.
struct Start {
    std::int64_t position = 0;
    std::int64_t line = 0;
    std::int64_t column = 0;  // from 0 on the first line, from 1 on the others
};

// The pipeline's way of telling a thread to give up: the writer failed, or the piece
// before a continuing one did.
struct Stopped {};

struct Piece {
    std::string text;  // starts with '<', unless it is the first or continues the one before
    Start start;
    bool continues = false;  // goes on with the tokenizer of the piece before
    bool continued = false;  // the next piece goes on with this one's tokenizer
    bool last = false;       // ends the text

    // Guarded by the pipeline's mutex from here on. The listing, in order: chunk n is
    // filled[n % maxChunks]; a piece never holds more chunks than there are, so the ring
    // never runs over.
    std::vector<FilledChunk> filled;
    std::uint64_t chunksFilled = 0;
    std::uint64_t chunksWritten = 0;
    bool done = false;                          // lexed, or given up
    std::exception_ptr failure;                 // what ended the lexing early, after `filled`
    std::optional<xmllex::Tokenizer> handover;  // for the next piece, when `continued`
    bool handedOver = false;
    // Its worker waits here for a chunk or for the piece before to hand on its tokenizer.
    // Each wait has a condition variable of its own, so that a chunk that comes back wakes
    // the one worker that gets it, not every worker.
    std::condition_variable wake;
    bool waitsForChunk = false;
};

// Two pieces and two chunks a worker keep every worker busy while the writer writes; from
// 30 jobs on, the pieces and chunks in flight stay those of 30, about 64 MiB at most.
constexpr unsigned jobsWithRoomOfTheirOwn = 30;

struct Pipeline {
    Pipeline(unsigned jobs, std::size_t pieceSize, RecordWriter writeRecord)
        : maxPieces(2 * std::min(jobs, jobsWithRoomOfTheirOwn) + 2),
          maxChunks(2 * std::min(jobs, jobsWithRoomOfTheirOwn) + 4), pieceSize(pieceSize),
          writeRecord(std::move(writeRecord)), ring(maxPieces) {
        // chunks are handed on and given back without allocating, even when memory has run
        // out
        spareChunks.reserve(maxChunks);
        for (Piece& piece : ring) {
            piece.filled.resize(maxChunks);
        }
    }

    const std::size_t maxPieces;
    const std::size_t maxChunks;
    const std::size_t pieceSize;
    const RecordWriter writeRecord;

    std::mutex mutex;
    std::condition_variable slotFree;     // the reader: a piece was written
    std::condition_variable pieceSent;    // the workers: a piece to lex, or the end
    std::condition_variable outputReady;  // the writer: the head piece has output, or is done

    // Piece k is ring[k % maxPieces] from when the reader starts it until it is written.
    std::vector<Piece> ring;
    std::uint64_t sent = 0;     // pieces the reader has cut
    std::uint64_t taken = 0;    // pieces the workers have taken
    std::uint64_t written = 0;  // pieces the writer has written: the head is piece `written`
    bool readingDone = false;
    std::exception_ptr endFailure;  // the source's, after the last piece
    bool stopped = false;
    std::exception_ptr failure;  // the one the caller rethrows

    std::vector<Chunk> spareChunks;
    std::size_t chunksOut = 0;  // being filled, or filled and not yet written

    Piece& slot(std::uint64_t k) { return ring[k % maxPieces]; }

    void stop() {
        stopped = true;
        slotFree.notify_all();
        pieceSent.notify_all();
        outputReady.notify_all();
        for (Piece& piece : ring) {
            piece.wake.notify_all();
        }
    }

    void handOn(Piece& piece, Chunk bytes, std::size_t size) {
        piece.filled[piece.chunksFilled++ % maxChunks] = {std::move(bytes), size};
        outputReady.notify_one();
    }

    // The head's worker may take every chunk; the others leave a quarter of them to it, so
    // that the writer has the head's listing in hand while they wait.
    bool mayTakeChunk(std::uint64_t k) const {
        return chunksOut + (k == written ? 0 : maxChunks / 4) < maxChunks;
    }

    // A chunk came back or the head moved on: wakes the worker that gets the chunk, the
    // head's first.
    void wakeForChunk() {
        for (std::uint64_t k = written; k < taken; ++k) {
            Piece& piece = slot(k);
            if (piece.waitsForChunk && mayTakeChunk(k)) {
                piece.waitsForChunk = false;
                piece.wake.notify_one();
                return;
            }
        }
    }
};

// ---- The reader: cuts the text into pieces ----------------------------------

// The numbers after `text`, given those before it. A line feed sets the column to 0 and
// counts, like every character, one column.
void countThrough(Start& at, std::string_view text) {
    at.position += static_cast<std::int64_t>(text.size());
    const auto lineFeeds = std::count(text.begin(), text.end(), '\n');
    if (lineFeeds == 0) {
        at.column += static_cast<std::int64_t>(text.size());
        return;
    }
    at.line += lineFeeds;
    at.column = static_cast<std::int64_t>(text.size() - text.rfind('\n'));
}

struct Cutter {
    Pipeline& p;
    Piece* current = nullptr;  // being filled; not yet seen by any other thread
    Start next;                // the numbers after the text cut so far

    // Starts the next piece in a free slot, once one is free.
    void begin(bool continues) {
        std::unique_lock lock(p.mutex);
        p.slotFree.wait(lock, [this] { return p.stopped || p.sent - p.written < p.maxPieces; });
        if (p.stopped) {
            throw Stopped{};
        }
        Piece& piece = p.slot(p.sent);
        lock.unlock();
        piece.text.clear();  // keeps its memory for the next piece
        piece.start = next;
        piece.continues = continues;
        piece.continued = false;
        piece.last = false;
        piece.chunksFilled = 0;
        piece.chunksWritten = 0;
        piece.done = false;
        piece.failure = nullptr;
        piece.handover.reset();
        piece.handedOver = false;
        current = &piece;
    }

    void send(bool continued, bool last) {
        Piece& piece = *current;
        current = nullptr;
        countThrough(next, piece.text);
        piece.continued = continued;
        piece.last = last;
        const std::lock_guard lock(p.mutex);
        if (p.stopped) {
            throw Stopped{};
        }
        ++p.sent;
        p.pieceSent.notify_one();
    }

    // The next block of text: cut just before the first '<' at or after pieceSize
    // characters into the piece (never before its own first character), or, when a piece
    // reaches four times that without one, anywhere.
    void take(std::string_view text) {
        const std::size_t most = 4 * p.pieceSize;
        while (!text.empty()) {
            if (current == nullptr) {
                begin(false);
            }
            std::string& piece = current->text;
            const std::size_t from =
                std::max(p.pieceSize > piece.size() ? p.pieceSize - piece.size() : 0,
                         piece.empty() ? std::size_t{1} : std::size_t{0});
            const std::size_t to = std::min(text.size(), most - piece.size() + 1);
            const void* pOpen =
                from < to ? std::memchr(text.data() + from, '<', to - from) : nullptr;
            if (pOpen != nullptr) {
                const auto cut =
                    static_cast<std::size_t>(static_cast<const char*>(pOpen) - text.data());
                piece.append(text.substr(0, cut));
                send(false, false);
                text.remove_prefix(cut);
            } else if (piece.size() + text.size() < most) {
                piece.append(text);
                return;
            } else {
                const std::size_t cut = most - piece.size();
                piece.append(text.substr(0, cut));
                send(true, false);
                text.remove_prefix(cut);
                begin(true);
            }
        }
    }

    // The end of the text, or of what could be read of it.
    void end() {
        if (current == nullptr) {
            begin(false);
        }
        send(false, true);
    }
};

void readPieces(Pipeline& p, const TextSource& source) {
    Cutter cutter{p, nullptr, {}};
    std::exception_ptr failure;
    try {
        source([&cutter](std::string_view text) { cutter.take(text); });
    } catch (const Stopped&) {
        return;
    } catch (...) {
        failure = std::current_exception();  // the text before it is listed first
    }
    try {
        cutter.end();
    } catch (const Stopped&) {
        return;
    } catch (...) {
        failure = failure ? failure : std::current_exception();
    }
    const std::lock_guard lock(p.mutex);
    p.readingDone = true;
    p.endFailure = failure;
    p.pieceSent.notify_all();
    p.outputReady.notify_all();
}

// ---- The workers: lex a piece into chunks of listing ------------------------

// A piece's listing, chunk by chunk. A full chunk goes to the writer's queue and a fresh
// one is taken from the pool, waiting while the pool is spent; the piece at the head may
// take the last chunk, so that the writer always gets on.
class PieceOutput : public std::streambuf {
public:
    PieceOutput(Pipeline& p, std::uint64_t k) : p_(p), k_(k), piece_(p.slot(k)) {}
    PieceOutput(const PieceOutput&) = delete;
    PieceOutput& operator=(const PieceOutput&) = delete;
    ~PieceOutput() override { giveBack(); }

    // Hands on what is written so far.
    void close() {
        if (pptr() != pbase()) {
            const std::lock_guard lock(p_.mutex);
            p_.handOn(piece_, std::move(chunk_), static_cast<std::size_t>(pptr() - pbase()));
        }
        giveBack();
    }

protected:
    int_type overflow(int_type c) override {
        if (!nextChunk()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char_type* s, std::streamsize count) override {
        std::streamsize done = 0;
        while (done < count) {
            if (pptr() == epptr() && !nextChunk()) {
                return done;
            }
            const std::streamsize step = std::min(count - done, epptr() - pptr());
            std::memcpy(pptr(), s + done, static_cast<std::size_t>(step));
            pbump(static_cast<int>(step));
            done += step;
        }
        return done;
    }

private:
    // false when the pipeline has stopped
    bool nextChunk() {
        std::unique_lock lock(p_.mutex);
        if (chunk_) {
            p_.handOn(piece_, std::move(chunk_), chunkSize);
        }
        while (!p_.stopped && !p_.mayTakeChunk(k_)) {
            piece_.waitsForChunk = true;
            piece_.wake.wait(lock);
        }
        piece_.waitsForChunk = false;
        if (p_.stopped) {
            return false;
        }
        ++p_.chunksOut;
        if (!p_.spareChunks.empty()) {
            chunk_ = std::move(p_.spareChunks.back());
            p_.spareChunks.pop_back();
        } else {
            try {
                chunk_ = std::make_unique_for_overwrite<char[]>(chunkSize);
            } catch (...) {
                --p_.chunksOut;
                throw;
            }
        }
        setp(chunk_.get(), chunk_.get() + chunkSize);
        return true;
    }

    void giveBack() {
        if (chunk_) {
            const std::lock_guard lock(p_.mutex);
            p_.spareChunks.push_back(std::move(chunk_));
            --p_.chunksOut;
            p_.wakeForChunk();
        }
        setp(nullptr, nullptr);
    }

    Pipeline& p_;
    std::uint64_t k_;
    Piece& piece_;
    Chunk chunk_;
};

xmllex::Tokenizer startingAt(const Start& start) {
    xmllex::Tokenizer tokenizer;
    tokenizer.position = start.position;
    tokenizer.lex.lineNumber = static_cast<std::int32_t>(start.line);
    tokenizer.lex.symbolNumber = static_cast<std::int32_t>(start.column);
    return tokenizer;
}

// The tokenizer the piece before hands on, once it is done; Stopped if it failed.
xmllex::Tokenizer handedOn(Pipeline& p, std::uint64_t k) {
    Piece& before = p.slot(k - 1);
    std::unique_lock lock(p.mutex);
    p.slot(k).wake.wait(lock, [&] { return p.stopped || before.done; });
    if (p.stopped || !before.handover) {
        throw Stopped{};
    }
    xmllex::Tokenizer tokenizer = std::move(*before.handover);
    before.handover.reset();
    before.handedOver = true;
    p.outputReady.notify_one();
    return tokenizer;
}

void markDone(Pipeline& p, std::uint64_t k, std::exception_ptr failure) {
    const std::lock_guard lock(p.mutex);
    Piece& piece = p.slot(k);
    piece.done = true;
    piece.failure = std::move(failure);
    p.outputReady.notify_one();
    if (piece.continued) {
        p.slot(k + 1).wake.notify_one();  // the next piece waits for this one's tokenizer
    }
}

void lexPiece(Pipeline& p, std::uint64_t k) {
    Piece& piece = p.slot(k);
    PieceOutput out(p, k);
    try {
        xmllex::Tokenizer tokenizer = piece.continues ? handedOn(p, k) : startingAt(piece.start);
        auto write = [&out, writeRecord = p.writeRecord](const xmllex::LexemeView<char>& lexeme) {
            if (!writeRecord(out, lexeme)) {
                throw Stopped{};
            }
        };
        xmllex::feed(tokenizer, piece.text, xmllex::sinkTo<char>(write));
        if (piece.last) {
            xmllex::finish(tokenizer);
        } else if (!piece.continued) {
            // the next piece's first character: it completes what it completes in one run
            xmllex::feed(tokenizer, "<", xmllex::sinkTo<char>(write));
        }
        out.close();
        if (piece.continued) {
            const std::lock_guard lock(p.mutex);
            piece.handover = std::move(tokenizer);
        }
        markDone(p, k, nullptr);
    } catch (const Stopped&) {
        markDone(p, k, nullptr);
    } catch (...) {
        out.close();  // the records before the failure are listed, as in one run
        markDone(p, k, std::current_exception());
    }
}

void work(Pipeline& p) {
    while (true) {
        std::uint64_t k = 0;
        {
            std::unique_lock lock(p.mutex);
            p.pieceSent.wait(lock, [&p] { return p.stopped || p.taken < p.sent || p.readingDone; });
            if (p.stopped || p.taken == p.sent) {
                return;
            }
            k = p.taken++;
        }
        lexPiece(p, k);
    }
}

// ---- The writer: the pieces' listings in order --------------------------------

bool headReady(Pipeline& p) {
    if (p.written == p.sent) {
        return p.readingDone;
    }
    const Piece& head = p.slot(p.written);
    return head.chunksWritten < head.chunksFilled ||
           (head.done && (head.failure || !head.continued || head.handedOver));
}

void writeInOrder(Pipeline& p, const ListingWriter& write) {
    std::unique_lock lock(p.mutex);
    while (true) {
        p.outputReady.wait(lock, [&p] { return p.stopped || headReady(p); });
        if (p.stopped) {
            return;
        }
        if (p.written == p.sent) {
            p.failure = p.endFailure;
            return;
        }
        Piece& head = p.slot(p.written);
        if (head.chunksWritten < head.chunksFilled) {
            // all the head has, written with the lock let go: it is taken once a batch, not
            // once a chunk, when the workers want it too
            const std::uint64_t first = head.chunksWritten;
            const std::uint64_t end = head.chunksFilled;
            head.chunksWritten = end;
            lock.unlock();
            try {
                for (std::uint64_t n = first; n < end; ++n) {
                    const FilledChunk& chunk = head.filled[n % p.maxChunks];
                    write(chunk.bytes.get(), chunk.size);
                }
            } catch (...) {
                lock.lock();
                p.failure = std::current_exception();
                p.stop();
                return;
            }
            lock.lock();
            for (std::uint64_t n = first; n < end; ++n) {
                p.spareChunks.push_back(std::move(head.filled[n % p.maxChunks].bytes));
                --p.chunksOut;
                p.wakeForChunk();
            }
        } else if (head.failure) {
            p.failure = head.failure;
            p.stop();
            return;
        } else {
            ++p.written;
            p.slotFree.notify_one();
            p.wakeForChunk();  // the new head may take the last chunk
        }
    }
}

// Stops the pipeline and waits for its threads, however the caller leaves.
struct Crew {
    Pipeline& p;
    std::vector<std::jthread> threads;

    explicit Crew(Pipeline& pipeline) : p(pipeline) {}
    Crew(const Crew&) = delete;
    Crew& operator=(const Crew&) = delete;
    ~Crew() {
        {
            const std::lock_guard lock(p.mutex);
            if (!p.readingDone) {
                p.stop();  // left early: nothing more comes
            }
        }
        threads.clear();  // joins them
    }
};

}  // namespace

unsigned jobsFor(unsigned asked) {
    if (asked == 0) {
        asked = std::thread::hardware_concurrency();  // 0 when it cannot tell
    }
    return std::clamp(asked, 1U, maxJobs);
}

void listInParallel(const TextSource& source, const ListingWriter& write,
                    const ParallelOptions& options) {
    const unsigned jobs = jobsFor(options.jobs);
    // four pieces' worth must stay far from overflowing
    Pipeline p(jobs, std::clamp<std::size_t>(options.pieceSize, 1, std::size_t{1} << 28),
               options.writeRecord);
    {
        Crew crew(p);
        crew.threads.reserve(jobs + 1);
        try {
            crew.threads.emplace_back([&p, &write] { writeInOrder(p, write); });
            crew.threads.emplace_back([&p] { work(p); });
        } catch (const std::system_error&) {
            throw std::bad_alloc();  // not even two threads: the system has run out of them
        }
        // as many more workers as the system gives: under a memory limit, each thread's
        // stack takes address space
        try {
            for (unsigned k = 1; k < jobs; ++k) {
                crew.threads.emplace_back([&p] { work(p); });
            }
        } catch (const std::system_error&) {
        }
        readPieces(p, source);
    }
    if (p.failure) {
        std::rethrow_exception(p.failure);
    }
}
