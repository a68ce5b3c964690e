#include "file_name.hpp"

#include "xmllex/utf8.hpp"

#include <cstddef>

namespace {

// The length of the printable character at the start of `bytes`, or 0 when it does not
// print: a control, or a byte that starts no valid UTF-8 character (an overlong form, a
// surrogate, a code point above U+10FFFF, a character cut short).
std::size_t printableLength(std::string_view bytes) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
    const bool control = first < 0x20 || first == 0x7f ||
                         (first == 0xc2 && second < 0xa0);  // C2 80 to C2 9F: the C1 controls
    const int length = xmllex::utf8CharacterLength(bytes);
    return control || length < 0 ? 0 : static_cast<std::size_t>(length);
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

// Whether the shell would read the byte at `k` as something other than a letter of a
// word: a blank, a quote, a metacharacter or a glob, and '#' and '~' at the start of a
// word, '{' and '}' as a word of their own. The set GNU tools quote names for.
bool isShellSpecial(std::string_view name, std::size_t k) {
    constexpr std::string_view special = " !\"$&'()*;<=>?[\\^`|";
    const char c = name[k];
    if (special.find(c) != std::string_view::npos) {
        return true;
    }
    if (c == '#' || c == '~') {
        return k == 0;
    }
    return (c == '{' || c == '}') && name.size() == 1;
}

}  // namespace

std::string quotedName(std::string_view name) {
    bool plain = !name.empty();  // nothing at all is shown as ''
    for (std::size_t k = 0; k < name.size() && plain;) {
        const std::size_t length = printableLength(name.substr(k));
        plain = length > 0 && !isShellSpecial(name, k);
        k += length;
    }
    if (plain) {
        return std::string(name);
    }
    if (name.empty()) {
        return "''";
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
