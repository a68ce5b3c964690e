// Document bytes as the tokenizer's text.
#include "document_text.hpp"

#include <cstring>

// The bytes between two CRs are widened in one plain loop, which the compiler vectorises.
void appendWidened(std::u16string& text, const char* bytes, std::size_t count,
                   bool& pendingReturn) {
    const std::size_t start = text.size();
    text.resize(start + count + 1);
    char16_t* out = text.data() + start;
    std::size_t k = 0;
    if (pendingReturn && count > 0) {
        if (bytes[0] != '\n') {
            *out++ = u'\r';
        }
        pendingReturn = false;
    }
    while (k < count) {
        const auto* pReturn = static_cast<const char*>(std::memchr(bytes + k, '\r', count - k));
        const std::size_t stop =
            pReturn != nullptr ? static_cast<std::size_t>(pReturn - bytes) : count;
        const std::size_t plain = stop - k;
        for (std::size_t j = 0; j < plain; ++j) {
            out[j] = static_cast<unsigned char>(bytes[k + j]);
        }
        out += plain;
        k = stop;
        if (k == count) {
            break;
        }
        ++k;  // past the CR: it stays only when no LF follows
        if (k == count) {
            pendingReturn = true;
        } else if (bytes[k] != '\n') {
            *out++ = u'\r';
        }
    }
    text.resize(static_cast<std::size_t>(out - text.data()));
}

void finishText(std::u16string& text, bool pendingReturn) {
    if (pendingReturn) {
        text.push_back(u'\r');
    }
    text.push_back(u'\n');
}

std::u16string textFromBytes(std::string_view bytes) {
    std::u16string s;
    bool pendingReturn = false;
    appendWidened(s, bytes.data(), bytes.size(), pendingReturn);
    finishText(s, pendingReturn);
    return s;
}
