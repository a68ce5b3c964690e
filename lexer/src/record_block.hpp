// Where a record writer makes its record: the free part of the stream buffer's put area when
// it has room for the most the record can take, so that the bytes go into the buffer once and
// not first into a block of their own and then copied in by sputn; else a block on the stack
// that is handed on in one piece, one call into the buffer a record. A long text goes
// through the block in several.
#pragma once

#include "decimal.hpp"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <streambuf>
#include <string_view>

namespace xmllex {

// Reaches the put area of any stream buffer through the protected members that every
// stream buffer has: a pointer to a member named in a derived class may be applied to an
// object of the base.
struct PutArea : std::streambuf {
    static char* next(std::streambuf& out) { return (out.*&PutArea::pptr)(); }
    static char* end(std::streambuf& out) { return (out.*&PutArea::epptr)(); }
    static void advance(std::streambuf& out, int count) { (out.*&PutArea::pbump)(count); }
};

class RecordBlock {
public:
    // The room a number takes: decimal::putNumber's most, and the bytes it may write past it.
    static constexpr std::size_t numberRoom = decimal::numberLength + decimal::slack;
    // The room a kind's label takes: the longest, "attribute value", and a byte more.
    static constexpr std::size_t labelRoom = 16;

    // A record of at most `most` bytes.
    RecordBlock(std::streambuf& out, std::size_t most) : out_(out) {
        char* const next = PutArea::next(out);
        // the put area may have no room at all, as in a buffer that takes every byte through
        // overflow
        if (next != nullptr && most <= INT_MAX &&
            static_cast<std::size_t>(PutArea::end(out) - next) >= most) {
            inPlace_ = true;
            begin_ = next;
            p_ = next;
            end_ = next + most;
        }
    }
    RecordBlock(const RecordBlock&) = delete;
    RecordBlock& operator=(const RecordBlock&) = delete;

    // Whether the whole record is made in the buffer's put area.
    bool inPlace() const { return inPlace_; }

    std::size_t room() const { return static_cast<std::size_t>(end_ - p_); }

    // Makes room for `count` more bytes (at most the stack block's size), handing on what the
    // block holds when it has less.
    void reserve(std::size_t count) {
        if (room() < count) {
            handOn();
        }
    }

    // Where the next byte goes, for a writer that puts bytes itself, and the end of what it put.
    char* at() const { return p_; }
    void moveTo(char* p) { p_ = p; }

    void put(std::string_view bytes) {
        if (!bytes.empty()) {  // an empty text may point nowhere
            std::memcpy(p_, bytes.data(), bytes.size());
        }
        p_ += bytes.size();
    }
    void put(char c) { *p_++ = c; }
    // There must be room for numberRoom bytes.
    void putNumber(std::int64_t value) { p_ = decimal::putNumber(p_, value); }
    void putNumber(std::int64_t value, detail::KeptDigits& kept) {
        p_ = decimal::putNumber(p_, value, kept);
    }

    // Hands on what the block holds, and makes the stack block the place of what follows.
    void handOn() {
        if (inPlace_) {
            commit();
            inPlace_ = false;
        } else {
            const auto count = static_cast<std::streamsize>(p_ - begin_);
            ok_ = ok_ && out_.sputn(begin_, count) == count;
        }
        begin_ = bytes_.data();
        p_ = begin_;
        end_ = bytes_.data() + bytes_.size();
    }

    // Hands the rest on; false when the buffer took less than all that it was handed.
    bool finish() {
        if (inPlace_) {  // nothing was handed on before
            commit();
            return true;
        }
        handOn();
        return ok_;
    }

private:
    // Takes what the record put in place into the buffer, as sputn would have.
    void commit() { PutArea::advance(out_, static_cast<int>(p_ - PutArea::next(out_))); }

    std::streambuf& out_;
    std::array<char, 1024> bytes_;
    bool inPlace_ = false;
    char* begin_ = bytes_.data();
    char* p_ = begin_;
    char* end_ = bytes_.data() + bytes_.size();
    bool ok_ = true;
};

// Puts `text` a run at a time: the bytes from `from` up to where `plainEnd(text, from,
// limit)` stops go in as they are (`limit` keeps a run within the block's room), and
// `putOther(block, text, at)` puts the byte it stopped at, with whatever belongs with it, in
// at most `stepRoom` bytes of the block and returns where the text goes on. Kept inline in
// the writer: called, it costs the JSON writer a tenth more time on short texts.
template <typename PlainEnd, typename PutOther>
[[gnu::always_inline]] inline void putRuns(RecordBlock& block, std::string_view text,
                                           std::size_t stepRoom, PlainEnd plainEnd,
                                           PutOther putOther) {
    std::size_t i = 0;
    while (i < text.size()) {
        block.reserve(stepRoom + 1);
        const std::size_t limit = i + std::min(text.size() - i, block.room() - stepRoom);
        const std::size_t end = plainEnd(text, i, limit);
        block.put(text.substr(i, end - i));
        i = end;
        if (i < limit) {
            i = putOther(block, text, i);
        }
    }
}

// Copies the bytes the text starts with that go in as they are to p, and returns how many
// there are: a record in place starts its text so, and puts the rest a run at a time.
// `isPlain` answers for a byte, `isPlainWord<Word>` for the bytes of a word: eight at a time,
// the last word ending where the text ends (overlapping the one before); a short text as
// two words of four the same way; one of fewer a byte at a time. There must be room at p
// for the whole text.
template <typename IsPlainWord, typename IsPlain>
[[gnu::always_inline]] inline std::size_t putPlainStart(char* p, std::string_view text,
                                                        IsPlainWord isPlainWord, IsPlain isPlain) {
    const char* const s = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
    if (size >= 8) {
        for (; i + 8 <= size && isPlainWord(s + i, std::uint64_t{}); i += 8) {
            std::memcpy(p + i, s + i, 8);
        }
        // the bytes before the last word are plain when the words before it are
        if (i + 8 > size && i < size && isPlainWord(s + size - 8, std::uint64_t{})) {
            std::memcpy(p + size - 8, s + size - 8, 8);
            return size;
        }
    } else if (size >= 4 && isPlainWord(s, std::uint32_t{}) &&
               isPlainWord(s + size - 4, std::uint32_t{})) {
        std::memcpy(p, s, 4);
        std::memcpy(p + size - 4, s + size - 4, 4);
        return size;
    }
    for (; i < size && isPlain(s[i]); ++i) {
        p[i] = s[i];
    }
    return i;
}

}  // namespace xmllex
