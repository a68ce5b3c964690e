// Document bytes as the tokenizer's text: each byte the character of its value, CR LF
// folded into LF, one line feed after the last line. No I/O: the reader and the browser
// page's lexer both build their text with it, so that both list the same bytes alike.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Widens `count` bytes onto the text, folding CR LF into LF. A CR at the end of the bytes
// waits in `pendingReturn` (false at the start) for the first byte of the next ones.
void appendWidened(std::u16string& text, const char* bytes, std::size_t count, bool& pendingReturn);

// Ends the text after the last byte: a CR still waiting stays a CR, and one line feed
// follows the last line.
void finishText(std::u16string& text, bool pendingReturn);

// The text that a file holding exactly these bytes gives, by the same conversion.
std::u16string textFromBytes(std::string_view bytes);
