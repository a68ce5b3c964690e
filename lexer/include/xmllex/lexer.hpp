// The lexeme record, its listing form and the tokenizer that produces it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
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

// One recognised lexeme. The three numbers describe the character that completed it
// (the closing quote of a value, the '<' after inner text), not its first character.
struct Lexeme {
    LexemeType type = LexemeType::None;
    std::u16string text;            // one character per input byte
    std::int32_t position = 0;      // 0-based index in the document text
    std::int32_t lineNumber = 0;    // line feeds before that character
    std::int32_t symbolNumber = 0;  // column counter, reset by each line feed
};

// The longest document text whose positions and counters fit the record's 32-bit numbers.
inline constexpr std::size_t maxTextLength = 0x7FFFFFFF;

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
