// The listing form of one lexeme record.
#include "xmllex/lexer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

namespace xmllex {

namespace {

std::string_view labelOf(LexemeType type) {
    switch (type) {
        case LexemeType::None:
            return "none";
        case LexemeType::OpenTag:
            return "open tag";
        case LexemeType::CloseTag:
            return "close tag";
        case LexemeType::AttributeName:
            return "attribute name";
        case LexemeType::AttributeValue:
            return "attribute value";
        case LexemeType::InnerText:
            return "inner text";
    }
    return "";  // a code outside the six prints no label
}

// Collects a record's bytes in a small block and hands the stream whole blocks: one write
// per record unless its text is long.
class RecordWriter {
public:
    explicit RecordWriter(std::ostream& out) : out_(out) {}
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    ~RecordWriter() { flush(); }

    void put(std::string_view bytes) {
        if (bytes.size() > block_.size() - used_) {
            flush();
        }
        std::memcpy(block_.data() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }

    void putNumber(std::int32_t value) {
        if (block_.size() - used_ < 12) {
            flush();
        }
        char* const begin = block_.data() + used_;
        used_ += static_cast<std::size_t>(std::to_chars(begin, begin + 12, value).ptr - begin);
    }

    // Each character as the byte of its value; one above 255 has no byte and becomes '?'.
    void putText(std::u16string_view text) {
        while (!text.empty()) {
            if (used_ == block_.size()) {
                flush();
            }
            const std::size_t count = std::min(text.size(), block_.size() - used_);
            char* const bytes = block_.data() + used_;
            for (std::size_t k = 0; k < count; ++k) {
                bytes[k] = text[k] <= 0xFF ? static_cast<char>(text[k]) : '?';
            }
            used_ += count;
            text.remove_prefix(count);
        }
    }

    void flush() {
        // straight to the stream's buffer: the operator has checked the stream already
        const auto count = static_cast<std::streamsize>(used_);
        if (used_ > 0 && out_.rdbuf()->sputn(block_.data(), count) != count) {
            out_.setstate(std::ios_base::badbit);
        }
        used_ = 0;
    }

private:
    std::ostream& out_;
    std::array<char, 1024> block_;  // a record of a short text fits several times over
    std::size_t used_ = 0;
};

}  // namespace

std::ostream& operator<<(std::ostream& out, const Lexeme* pLexeme) {
    if (pLexeme == nullptr || !out) {
        return out;
    }
    std::u16string_view text = pLexeme->text;
    text = text.substr(0, text.find(u'\0'));  // the text ends at its first NUL
    RecordWriter writer(out);
    writer.put("_______________________________________________\nText: ");
    writer.putText(text);
    writer.put("\nType: ");
    writer.put(labelOf(pLexeme->type));
    writer.put("\nPosition: ");
    writer.putNumber(pLexeme->position);
    writer.put("\nLine number: ");
    writer.putNumber(pLexeme->lineNumber);
    writer.put("\nSymbol number: ");
    writer.putNumber(pLexeme->symbolNumber);
    writer.put("\n");
    return out;
}

}  // namespace xmllex
