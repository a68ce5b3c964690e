// The listing form of one lexeme record.
#include "xmllex/listing.hpp"
#include "decimal.hpp"
#include "record_block.hpp"
#include "record_parts.hpp"
#include "xmllex/lexer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace xmllex {

namespace {

// A record's lines in the order they are printed. Each but the first starts with the line
// feed that ends the one before it; the record ends in a line feed after its last number,
// and in the listing an empty line after it.
constexpr std::string_view textLine = "_______________________________________________\nText: ";
constexpr std::string_view typeLine = "\nType: ";
constexpr std::string_view positionLine = "\nPosition: ";
constexpr std::string_view lineLine = "\nLine number: ";
constexpr std::string_view symbolLine = "\nSymbol number: ";
constexpr std::string_view recordEnd = "\n\n";

// The kind's line with the start of the position's, between the text and the position: at
// most 33 bytes, in three blocks of 16.
constexpr std::size_t typeLinesRoom = 48;
using TypeLines = record_parts::Fixed<typeLinesRoom>;

constexpr auto typeLines = record_parts::aroundEachLabel<typeLinesRoom>(typeLine, positionLine);

// The most bytes of a record after its text.
constexpr std::size_t afterText = sizeof(TypeLines::bytes) + lineLine.size() + symbolLine.size() +
                                  3 * RecordBlock::numberRoom + recordEnd.size();

// The text up to its first NUL.
template <typename Char>
std::basic_string_view<Char> beforeNul(std::basic_string_view<Char> text) {
    return text.substr(0, text.find(Char{'\0'}));
}

constexpr char byteOf(char c) { return c; }
constexpr char byteOf(char16_t c) { return c <= 0xFF ? static_cast<char>(c) : '?'; }

// Each character as the byte of its value; one above 255 has no byte and becomes '?'.
template <typename Char>
char* putText(char* p, std::basic_string_view<Char> text) {
    for (const Char c : text) {
        *p++ = byteOf(c);
    }
    return p;
}

// Whether one of the bytes of w is NUL: the one byte whose top bit is off before 1 is taken
// away and on after it (a borrow only comes from a NUL below).
template <typename Word>
bool hasNul(Word w) {
    constexpr Word ones = static_cast<Word>(0x0101010101010101);
    constexpr Word tops = static_cast<Word>(0x8080808080808080);
    return ((w - ones) & ~w & tops) != 0;
}

// Copies `Word` bytes from `from` to `to` when none is NUL; false, with nothing copied, when
// one is.
template <typename Word>
bool copyWithoutNul(char* to, const char* from) {
    Word w = 0;
    std::memcpy(&w, from, sizeof w);
    if (hasNul(w)) {
        return false;
    }
    std::memcpy(to, &w, sizeof w);
    return true;
}

// putText(p, beforeNul(text)) in one pass that looks for the NUL as it goes: a
// word of eight bytes at a time, the last word ending where the text ends (overlapping the
// one before), so that no byte outside the text is read. A short text goes as two words of
// four the same way, and one of fewer a byte at a time. Most texts hold no NUL; one that
// does is copied as far as it.
char* putTextUpToNul(char* p, std::string_view text) {
    const std::size_t size = text.size();
    const char* const s = text.data();
    if (size >= 8) {
        std::size_t i = 0;
        while (i + 8 < size && copyWithoutNul<std::uint64_t>(p + i, s + i)) {
            i += 8;
        }
        if (i + 8 >= size && copyWithoutNul<std::uint64_t>(p + size - 8, s + size - 8)) {
            return p + size;
        }
    } else if (size >= 4) {
        if (copyWithoutNul<std::uint32_t>(p, s) &&
            copyWithoutNul<std::uint32_t>(p + size - 4, s + size - 4)) {
            return p + size;
        }
    } else {
        std::size_t i = 0;
        for (; i < size && s[i] != '\0'; ++i) {
            p[i] = s[i];
        }
        return p + i;
    }
    return putText(p, beforeNul(text));
}

// The same for 16-bit characters, which no program lists: in two passes.
char* putTextUpToNul(char* p, std::u16string_view text) { return putText(p, beforeNul(text)); }

char* put(char* p, std::string_view bytes) {
    std::memcpy(p, bytes.data(), bytes.size());
    return p + bytes.size();
}

// What follows the text in the record's listing form, up to the record's last line feed
// and, with `blankLine`, the empty line after it.
[[gnu::always_inline]] inline char* putAfterText(char* p, LexemeType type,
                                                 const std::array<std::int64_t, 3>& numbers,
                                                 KeptNumbers& kept, bool blankLine) {
    p = record_parts::putFixed(p, record_parts::ofKind(typeLines, type));
    p = decimal::putNumber(p, numbers[0], kept.position);
    p = put(p, lineLine);
    p = decimal::putNumber(p, numbers[1], kept.line);
    p = put(p, symbolLine);
    p = decimal::putNumber(p, numbers[2], kept.column);
    std::memcpy(p, recordEnd.data(), recordEnd.size());
    return p + (blankLine ? recordEnd.size() : 1);
}

// The record's listing form, with the empty line after it or not.
template <typename Char>
[[gnu::always_inline]] inline bool
writeRecord(std::streambuf& out, LexemeType type, std::basic_string_view<Char> text,
            const std::array<std::int64_t, 3>& numbers, KeptNumbers& kept, bool blankLine) {
    RecordBlock block(out, textLine.size() + text.size() + afterText);
    // the text ends at its first NUL
    if (block.inPlace()) {
        char* const pText = putTextUpToNul(put(block.at(), textLine), text);
        block.moveTo(putAfterText(pText, type, numbers, kept, blankLine));
        return block.finish();
    }
    text = beforeNul(text);
    block.put(textLine);
    while (text.size() + afterText > block.room()) {
        const std::size_t count = std::min(text.size(), block.room());
        block.moveTo(putText(block.at(), text.substr(0, count)));
        text.remove_prefix(count);
        block.handOn();
    }
    block.moveTo(putAfterText(putText(block.at(), text), type, numbers, kept, blankLine));
    return block.finish();
}

template <typename Char>
bool writeListing(std::streambuf& out, const LexemeView<Char>& lexeme, KeptNumbers& kept) {
    return writeRecord(out, lexeme.type, lexeme.text,
                       {lexeme.position, lexeme.lineNumber, lexeme.symbolNumber}, kept, true);
}

}  // namespace

std::string_view labelOf(LexemeType type) {
    return record_parts::labelNames[record_parts::labelIndex(type)];
}

std::ostream& operator<<(std::ostream& out, const Lexeme* pLexeme) {
    if (pLexeme == nullptr || !out) {
        return out;
    }
    // straight to the stream's buffer: the operator has checked the stream already
    KeptNumbers kept;
    if (!writeRecord<char16_t>(*out.rdbuf(), pLexeme->type, pLexeme->text,
                               {pLexeme->position, pLexeme->lineNumber, pLexeme->symbolNumber},
                               kept, false)) {
        out.setstate(std::ios_base::badbit);
    }
    return out;
}

bool writeListingRecord(std::streambuf& out, const LexemeView<char>& lexeme, KeptNumbers& kept) {
    return writeListing(out, lexeme, kept);
}

bool writeListingRecord(std::streambuf& out, const LexemeView<char>& lexeme) {
    KeptNumbers kept;
    return writeListing(out, lexeme, kept);
}

bool writeListingRecord(std::streambuf& out, const LexemeView<char16_t>& lexeme) {
    KeptNumbers kept;
    return writeListing(out, lexeme, kept);
}

}  // namespace xmllex
