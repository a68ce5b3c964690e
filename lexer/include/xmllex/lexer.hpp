// The lexeme records and the list of them: the kinds, the record the list holds and the one
// the tokenizer hands on, the listing form of a listed record, and the split of a whole text
// into the list. The tokenizer fed in pieces, the record writers and the parts of the split
// have headers of their own beside this one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace xmllex {

// Kind of a lexeme; while the tokenizer works, the kind of lexeme being collected.
enum class LexemeType : std::int32_t {
    None = 0,
    OpenTag = 1,
    CloseTag = 2,
    AttributeName = 3,
    AttributeValue = 4,
    InnerText = 5,
};

// One recognised lexeme, its text made of one kind of character: the program's bytes, or
// the 16-bit characters of `Lexeme`. The three numbers describe the character that
// completed it (the closing quote of a value, the '<' after inner text), not its first
// character.
template <typename Char, typename Text = std::basic_string<Char>>
struct BasicLexeme {
    LexemeType type = LexemeType::None;
    Text text;                      // one character per input byte
    std::int32_t position = 0;      // 0-based index in the document text
    std::int32_t lineNumber = 0;    // line feeds before that character
    std::int32_t symbolNumber = 0;  // column counter, reset by each line feed
};

// The record the library's list holds.
using Lexeme = BasicLexeme<char16_t>;

// A completed lexeme as the tokenizer hands it on: its text is a view, valid only while it
// is handed on. `start` is the index of the text's first character (the position when the
// text is empty), so that the lexeme spans the characters from `start` to `position`. The
// numbers are 64-bit: a document of any size is listed with exact numbers.
template <typename Char>
struct LexemeView {
    LexemeType type = LexemeType::None;
    std::basic_string_view<Char> text;
    std::int64_t position = 0;
    std::int64_t lineNumber = 0;
    std::int64_t symbolNumber = 0;
    std::int64_t start = 0;
};

// The longest document text whose positions and counters fit the record's 32-bit numbers:
// the limit of `splitIntoLexemes` and its records alone.
inline constexpr std::size_t maxTextLength = 0x7FFFFFFF;

// The label a kind has in the listing: "open tag", "inner text" and so on; empty for a code
// outside the six.
std::string_view labelOf(LexemeType type);

// Writes the record's six-line listing form. Every character of the text up to its first
// NUL goes out as the byte of the same value; one above 255 has no byte and goes out as
// '?'. Line ends are bare line feeds and nothing is flushed: the caller owns the buffering.
std::ostream& operator<<(std::ostream& out, const Lexeme* pLexeme);

// Appends a heap record for every lexeme the document text completes, in order. The
// caller owns the records and deletes them. Never rejects a text, but one longer than
// `maxTextLength` throws std::length_error before any record is made.
void splitIntoLexemes(std::vector<Lexeme*>& pLexemes, std::u16string xml);

// Deletes every record in the list and empties it.
void deleteLexemes(std::vector<Lexeme*>& pLexemes);

}  // namespace xmllex
