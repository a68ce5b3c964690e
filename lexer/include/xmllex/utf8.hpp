// What a text's bytes are as UTF-8: the one rule that both the JSON form and the program's
// messages read them by.
#pragma once

#include <cstddef>
#include <string_view>

namespace xmllex {

// The length of the UTF-8 character at the start of `bytes` (not empty) when it is a whole,
// valid one (no overlong form, no surrogate, nothing above U+10FFFF); otherwise minus the
// length of the maximal part of one that it starts, at least 1, as one U+FFFD replaces it.
// An ASCII byte is a character of length 1.
inline int utf8CharacterLength(std::string_view bytes) {
    const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned lead = at(0);
    int length = 0;
    unsigned low = 0x80;  // the range of the second byte, narrower after some leads
    unsigned high = 0xBF;
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // E0 80..9F would be overlong
        high = lead == 0xED ? 0x9F : 0xBF;  // ED A0..BF would be a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;   // F0 80..8F would be overlong
        high = lead == 0xF4 ? 0x8F : 0xBF;  // F4 90.. would be above U+10FFFF
    } else {
        return -1;  // a continuation byte, C0, C1 or F5..FF: no character starts with it
    }
    for (int i = 1; i < length; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (k >= bytes.size() || at(k) < low || at(k) > high) {
            return -i;
        }
        low = 0x80;
        high = 0xBF;
    }
    return length;
}

}  // namespace xmllex
