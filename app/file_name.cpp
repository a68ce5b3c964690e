#include "file_name.hpp"

#include <cstddef>

namespace {

bool isContinuation(unsigned char byte) { return byte >= 0x80 && byte <= 0xbf; }

// The length of the printable character at the start of `bytes`, or 0 when it does not
// print: a control, or a byte that starts no valid UTF-8 character (an overlong form, a
// surrogate, a code point above U+10FFFF, a character cut short).
std::size_t printableLength(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first < 0x80) {
        return first >= 0x20 && first != 0x7f ? 1 : 0;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;   // the range of the second byte, narrowed where the first
    unsigned char high = 0xbf;  // byte alone would allow a form that is not valid
    if (first >= 0xc2 && first <= 0xdf) {
        length = 2;
        low = first == 0xc2 ? 0xa0 : 0x80;  // C2 80 to C2 9F are the C1 controls
    } else if (first >= 0xe0 && first <= 0xef) {
        length = 3;
        low = first == 0xe0 ? 0xa0 : 0x80;
        high = first == 0xed ? 0x9f : 0xbf;
    } else if (first >= 0xf0 && first <= 0xf4) {
        length = 4;
        low = first == 0xf0 ? 0x90 : 0x80;
        high = first == 0xf4 ? 0x8f : 0xbf;
    }
    if (length == 0 || bytes.size() < length) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!isContinuation(static_cast<unsigned char>(bytes[k]))) {
            return 0;
        }
    }
    return length;
}

void appendEscaped(std::string& out, unsigned char byte) {
    constexpr std::string_view letters = "abtnvfr";  // for the bytes 7 to 13
    if (byte >= 7 && byte <= 13) {
        out += '\\';
        out += letters[byte - 7];
        return;
    }
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

}  // namespace

std::string quotedName(std::string_view name) {
    bool allPrint = true;
    for (std::size_t k = 0; k < name.size() && allPrint;) {
        const std::size_t length = printableLength(name.substr(k));
        allPrint = length > 0;
        k += length;
    }
    if (allPrint) {
        return std::string(name);
    }

    std::string quoted;
    bool inPrintable = false;
    bool inEscaped = false;
    for (std::size_t k = 0; k < name.size();) {
        const std::size_t length = printableLength(name.substr(k));
        if (length > 0) {
            if (inEscaped) {
                quoted += '\'';
                inEscaped = false;
            }
            if (!inPrintable) {
                quoted += '\'';
                inPrintable = true;
            }
            const std::string_view character = name.substr(k, length);
            quoted += character == "'" ? std::string_view("'\\''") : character;
            k += length;
            continue;
        }
        if (inPrintable) {
            quoted += '\'';
            inPrintable = false;
        }
        if (!inEscaped) {
            quoted += "$'";
            inEscaped = true;
        }
        appendEscaped(quoted, static_cast<unsigned char>(name[k]));
        ++k;
    }
    quoted += '\'';
    return quoted;
}
