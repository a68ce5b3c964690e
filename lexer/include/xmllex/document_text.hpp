// Document bytes as the tokenizer's text: each byte the character of its value, CR LF
// folded into LF, one line feed after the last line. The program and the browser page both
// build their text with it, so that both list the same bytes alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace xmllex {

// What the conversion carries from one piece of bytes to the next.
struct TextConversion {
    bool pendingReturn = false;  // the last piece ended in a CR, which an LF may fold away
};

// Converts the next piece of bytes into `out`, which has room for `bytes.size() + 1`
// characters, and returns how many it wrote. `out` may be `bytes.data() - 1` itself: the
// text is written no further on than the bytes it comes from. `Char` is char (the
// program's text, a byte a character) or char16_t.
template <typename Char>
std::size_t convertPiece(TextConversion& conversion, std::string_view bytes, Char* out);

// The end of the text into `out` (room for 2): a CR still waiting, then the last line feed.
template <typename Char>
std::size_t convertEnd(TextConversion& conversion, Char* out);

extern template std::size_t convertPiece(TextConversion&, std::string_view, char*);
extern template std::size_t convertPiece(TextConversion&, std::string_view, char16_t*);
extern template std::size_t convertEnd(TextConversion&, char*);
extern template std::size_t convertEnd(TextConversion&, char16_t*);

// The text that a file holding exactly these bytes gives.
std::u16string textFromBytes(std::string_view bytes);

}  // namespace xmllex
