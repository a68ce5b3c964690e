// The listing form of one lexeme record.
#include "decimal.hpp"
#include "put_area.hpp"
#include "xmllex/lexer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace xmllex {

namespace {

// A record's lines in the order they are printed. Each but the first starts with the line
// feed that ends the one before it; the record ends in a line feed after its last number.
constexpr std::string_view textLine = "_______________________________________________\nText: ";
constexpr std::string_view typeLine = "\nType: ";
constexpr std::string_view positionLine = "\nPosition: ";
constexpr std::string_view lineLine = "\nLine number: ";
constexpr std::string_view symbolLine = "\nSymbol number: ";

// A label in a block of 16 bytes: copied whole with one fixed-size move, which costs less
// than a move of its own length; only its size counts.
struct Label {
    std::array<char, 16> bytes{};
    std::size_t size = 0;
};

constexpr Label labelFrom(std::string_view name) {
    Label label;
    for (const char c : name) {
        label.bytes[label.size++] = c;
    }
    return label;
}

// By kind code; the last serves a code outside the six, which prints no label.
constexpr std::array<Label, 7> labels = {
    labelFrom("none"),
    labelFrom("open tag"),
    labelFrom("close tag"),
    labelFrom("attribute name"),
    labelFrom("attribute value"),
    labelFrom("inner text"),
    labelFrom(""),
};

const Label& labelFor(LexemeType type) {
    const auto code = static_cast<std::uint32_t>(type);  // a negative code is out of range too
    return labels[std::min<std::uint32_t>(code, labels.size() - 1)];
}

constexpr std::size_t numberRoom = decimal::numberLength + decimal::slack;

// The most bytes of a record after its text.
constexpr std::size_t afterText = typeLine.size() + sizeof(Label::bytes) + positionLine.size() +
                                  lineLine.size() + symbolLine.size() + 3 * numberRoom + 2;

// Characters are looked at in blocks of eight: plain loops without branches, which the
// compiler turns into a few vector steps.
constexpr std::size_t textBlock = 8;

// Whether one of the `textBlock` characters from p on is NUL: read as words of four, in
// each of which a NUL is the one character whose top bit is off before 1 is taken away
// and on after it (a borrow only comes from a NUL below).
bool blockHasNul(const char16_t* p) {
    constexpr std::uint64_t ones = 0x0001000100010001;
    constexpr std::uint64_t tops = 0x8000800080008000;
    std::array<std::uint64_t, textBlock / 4> words{};
    std::memcpy(words.data(), p, sizeof words);
    return (((words[0] - ones) & ~words[0]) | ((words[1] - ones) & ~words[1])) & tops;
}

// The text up to its first NUL.
std::u16string_view beforeNul(std::u16string_view text) {
    std::size_t i = 0;
    while (i + textBlock <= text.size() && !blockHasNul(text.data() + i)) {
        i += textBlock;
    }
    return text.substr(0, text.find(u'\0', i));
}

std::string_view beforeNul(std::string_view text) {
    // most texts are a few characters, for which a call costs more than a look at each
    if (text.size() <= 16) {
        return text.substr(0, std::min(text.find('\0'), text.size()));
    }
    const void* pNul = std::memchr(text.data(), '\0', text.size());
    return pNul == nullptr ? text : text.substr(0, static_cast<const char*>(pNul) - text.data());
}

char byteOf(char16_t c) { return c <= 0xFF ? static_cast<char>(c) : '?'; }

// Each character as the byte of its value; one above 255 has no byte and becomes '?'.
char* putText(char* p, std::u16string_view text) {
    std::size_t i = 0;
    for (; i + textBlock <= text.size(); i += textBlock) {
        for (std::size_t k = 0; k < textBlock; ++k) {
            p[i + k] = byteOf(text[i + k]);
        }
    }
    for (; i < text.size(); ++i) {
        p[i] = byteOf(text[i]);
    }
    return p + text.size();
}

// An empty text may have no characters at all to point to.
char* putText(char* p, std::string_view text) {
    if (!text.empty()) {
        std::memcpy(p, text.data(), text.size());
    }
    return p + text.size();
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

// The text up to its first NUL, copied in one pass that looks for the NUL as it goes: a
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

char* putTextUpToNul(char* p, std::u16string_view text) { return putText(p, beforeNul(text)); }

char* put(char* p, std::string_view bytes) {
    std::memcpy(p, bytes.data(), bytes.size());
    return p + bytes.size();
}

char* putLabel(char* p, const Label& label) {
    std::memcpy(p, label.bytes.data(), label.bytes.size());
    return p + label.size;
}

// Hands the bytes on; false when the buffer took less than all of them.
bool send(std::streambuf& out, const char* begin, const char* end) {
    const auto count = static_cast<std::streamsize>(end - begin);
    return out.sputn(begin, count) == count;
}

// What follows the text in the record's listing form, then `after`.
char* putAfterText(char* p, LexemeType type, const std::array<std::int64_t, 3>& numbers,
                   std::string_view after) {
    p = put(p, typeLine);
    p = putLabel(p, labelFor(type));
    p = put(p, positionLine);
    p = decimal::putNumber(p, numbers[0]);
    p = put(p, lineLine);
    p = decimal::putNumber(p, numbers[1]);
    p = put(p, symbolLine);
    p = decimal::putNumber(p, numbers[2]);
    return put(p, after);
}

// The record's listing form, then `after`: made in the buffer's own put area when it has
// room, else in a block on the stack that is handed on in one piece; either way one call
// into the buffer a record at most. A text too long for the block goes through it in
// pieces first.
template <typename Char>
bool writeRecord(std::streambuf& out, LexemeType type, std::basic_string_view<Char> text,
                 const std::array<std::int64_t, 3>& numbers, std::string_view after) {
    // the text ends at its first NUL
    if (char* const pRoom = put_area::room(out, textLine.size() + text.size() + afterText)) {
        put_area::commit(
            out, putAfterText(putTextUpToNul(put(pRoom, textLine), text), type, numbers, after));
        return true;
    }
    text = beforeNul(text);
    std::array<char, 1024> block;
    char* p = put(block.data(), textLine);
    while (text.size() > static_cast<std::size_t>(block.end() - p) - afterText) {
        const std::size_t count = std::min(text.size(), static_cast<std::size_t>(block.end() - p));
        if (!send(out, block.data(), putText(p, text.substr(0, count)))) {
            return false;
        }
        text.remove_prefix(count);
        p = block.data();
    }
    return send(out, block.data(), putAfterText(putText(p, text), type, numbers, after));
}

template <typename Char>
bool writeListing(std::streambuf& out, const LexemeView<Char>& lexeme) {
    return writeRecord(out, lexeme.type, lexeme.text,
                       {lexeme.position, lexeme.lineNumber, lexeme.symbolNumber}, "\n\n");
}

}  // namespace

std::string_view labelOf(LexemeType type) {
    const Label& label = labelFor(type);
    return {label.bytes.data(), label.size};
}

std::ostream& operator<<(std::ostream& out, const Lexeme* pLexeme) {
    if (pLexeme == nullptr || !out) {
        return out;
    }
    // straight to the stream's buffer: the operator has checked the stream already
    if (!writeRecord<char16_t>(*out.rdbuf(), pLexeme->type, pLexeme->text,
                               {pLexeme->position, pLexeme->lineNumber, pLexeme->symbolNumber},
                               "\n")) {
        out.setstate(std::ios_base::badbit);
    }
    return out;
}

bool writeListingRecord(std::streambuf& out, const LexemeView<char>& lexeme) {
    return writeListing(out, lexeme);
}

bool writeListingRecord(std::streambuf& out, const LexemeView<char16_t>& lexeme) {
    return writeListing(out, lexeme);
}

}  // namespace xmllex
