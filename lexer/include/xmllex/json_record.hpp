// A lexeme record as one line of JSON (JSON Lines): the form for tools, beside the listing's
// seven lines.
//
//     {"kind":"open tag","text":"note","position":6,"line":0,"column":6,"start":2}
//
// `kind` is the listing's label (`labelOf`), `text` the whole text, NUL and all, `position`,
// `line` and `column` the listing's Position, Line number and Symbol number, and `start` the
// index of the text's first character. A text is bytes: when they are valid UTF-8, `text`
// is that text, with only what JSON requires escaped (quote, backslash and the control
// characters below 0x20). When they are not, `text` shows each maximal part of a sequence
// that is no character (a byte that starts none, or a character cut short) as one U+FFFD,
// as Unicode recommends, and a field `bytes` after it holds the exact bytes in lowercase
// hexadecimal, two digits a byte:
//
//     {"kind":"inner text","text":"caf�","bytes":"636166e9","position":9,...}
#pragma once

#include "xmllex/kept_numbers.hpp"
#include "xmllex/lexer.hpp"

#include <streambuf>
#include <string_view>

namespace xmllex {

// Writes the record's line, ending in a line feed, without flushing. Returns false when
// the buffer took less than all of it.
bool writeJsonRecord(std::streambuf& out, const LexemeView<char>& lexeme, KeptNumbers& kept);
bool writeJsonRecord(std::streambuf& out, const LexemeView<char>& lexeme);

// Writes `text` as a JSON string, quotes and all, by the rule of the record's `text`: valid
// UTF-8 as it is, each broken part as one U+FFFD. Returns false when the buffer took less
// than all of it.
bool writeJsonString(std::streambuf& out, std::string_view text);

}  // namespace xmllex
