// Document bytes as the tokenizer's text.
#include "xmllex/document_text.hpp"

#include <cstring>

namespace xmllex {

// The bytes between two CRs are copied in one plain loop, which the compiler vectorises.
// Writing forwards, never ahead of the byte being read, lets the text overwrite its bytes.
template <typename Char>
std::size_t convertPiece(TextConversion& conversion, std::string_view bytes, Char* out) {
    Char* const first = out;
    const char* const in = bytes.data();
    const std::size_t count = bytes.size();
    std::size_t k = 0;
    if (conversion.pendingReturn && count > 0) {
        if (in[0] != '\n') {
            *out++ = Char{'\r'};
        }
        conversion.pendingReturn = false;
    }
    while (k < count) {
        const auto* pReturn = static_cast<const char*>(std::memchr(in + k, '\r', count - k));
        const std::size_t stop =
            pReturn != nullptr ? static_cast<std::size_t>(pReturn - in) : count;
        for (std::size_t j = k; j < stop; ++j) {
            *out++ = static_cast<Char>(static_cast<unsigned char>(in[j]));
        }
        k = stop;
        if (k == count) {
            break;
        }
        ++k;  // past the CR: it stays only when no LF follows
        if (k == count) {
            conversion.pendingReturn = true;  // the next piece decides
        } else if (in[k] != '\n') {
            *out++ = Char{'\r'};
        }
    }
    return static_cast<std::size_t>(out - first);
}

template <typename Char>
std::size_t convertEnd(TextConversion& conversion, Char* out) {
    std::size_t n = 0;
    if (conversion.pendingReturn) {
        out[n++] = Char{'\r'};
        conversion.pendingReturn = false;
    }
    out[n++] = Char{'\n'};
    return n;
}

template std::size_t convertPiece(TextConversion&, std::string_view, char*);
template std::size_t convertPiece(TextConversion&, std::string_view, char16_t*);
template std::size_t convertEnd(TextConversion&, char*);
template std::size_t convertEnd(TextConversion&, char16_t*);

std::u16string textFromBytes(std::string_view bytes) {
    std::u16string s(bytes.size() + 2, u'\0');
    TextConversion conversion;
    std::size_t n = convertPiece(conversion, bytes, s.data());
    n += convertEnd(conversion, s.data() + n);
    s.resize(n);
    return s;
}

}  // namespace xmllex
