// The page's lexer: the document's bytes come in pieces, the tokenizer splits the whole text
// once, and the records stay here; the page asks for the listing of a range of records at a
// time, made by the listing operator, so the whole listing is never held at once.
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Appends what the listing operator writes to a string.
class StringOutput : public std::streambuf {
public:
    explicit StringOutput(std::string& text) : pText_(&text) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            pText_->push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char_type* p, std::streamsize count) override {
        pText_->append(p, static_cast<std::size_t>(count));
        return count;
    }

private:
    std::string* pText_;
};

constexpr std::size_t kindCount = static_cast<std::size_t>(xmllex::LexemeType::InnerText) + 1;

struct Document {
    std::u16string wide;  // the text being read, until the tokenizer takes it
    xmllex::TextConversion conversion;
    std::string text;  // the text as the tokenizer saw it, one byte a character
    std::vector<xmllex::Lexeme*> records;
    std::vector<std::int32_t> positions;   // of each record, rising
    std::vector<std::uint8_t> kinds;       // of each record
    std::vector<std::int32_t> lineStarts;  // where each line of the text starts
    std::array<std::int32_t, kindCount> counts{};  // records of each kind
    std::string listing;                   // the range asked for last
    std::vector<std::int32_t> printedLengths;
    std::vector<std::int32_t> found;       // the records the last search found
    std::string recordText;                // the text asked for last
};

Document document;
std::vector<char> staging;

// The record list while the tokenizer fills it, and the length of the text it splits.
const std::vector<xmllex::Lexeme*>* pSplitting = nullptr;
std::size_t splittingSize = 0;
std::uint32_t allocations = 0;

// The characters of the text the listing prints: those before its first NUL.
std::size_t printedLength(const std::u16string& text) {
    const std::size_t nul = text.find(u'\0');
    return nul == std::u16string::npos ? text.size() : nul;
}

// A record's listing form, as the listing operator writes it.
std::string listingOf(const xmllex::Lexeme& lexeme) {
    std::string text;
    StringOutput buffer(text);
    std::ostream out(&buffer);
    out << &lexeme;
    return text;
}

// Each kind's name as the listing prints it, after "Type: ".
const std::array<std::string, kindCount> kindNames = [] {
    std::array<std::string, kindCount> names;
    for (std::size_t kind = 0; kind < kindCount; ++kind) {
        const std::string form = listingOf({static_cast<xmllex::LexemeType>(kind), u"", 0, 0, 0});
        const std::size_t from = form.find("Type: ") + 6;
        names[kind] = form.substr(from, form.find('\n', from) - from);
    }
    return names;
}();

// Whether `query` is in `text`, ASCII letters matching either case.
bool contains(std::u16string_view text, std::string_view query) {
    const auto lower = [](char16_t c) {
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
    };
    const auto same = [&](char16_t a, char b) {
        return lower(a) == lower(static_cast<char16_t>(static_cast<unsigned char>(b)));
    };
    return std::search(text.begin(), text.end(), query.begin(), query.end(), same) != text.end();
}

}  // namespace

// the bodies are JavaScript, which clang-format would break
// clang-format off
EM_JS(void, reportSplitProgress, (double done, double total), {
    if (typeof self.onSplitProgress === 'function')
        self.onSplitProgress(done, total);
});

EM_JS(void, reportOutOfMemory, (), {
    if (typeof self.onOutOfMemory === 'function')
        self.onOutOfMemory();
});
// clang-format on

// The tokenizer takes the whole text in one call and tells nobody how far it is, but it
// allocates every record as it goes: every 65,536 allocations the page hears the position
// of the newest record. An allocation that fails ends the module, which the page reports.
void* operator new(std::size_t size) {
    if (pSplitting != nullptr && (++allocations & 0xFFFF) == 0 && !pSplitting->empty()) {
        reportSplitProgress(pSplitting->back()->position, static_cast<double>(splittingSize));
    }
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        reportOutOfMemory();
        std::abort();
    }
    return p;
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t /*size*/) noexcept { std::free(p); }

extern "C" {

// The kinds of record, and each one's name as the listing prints it.
EMSCRIPTEN_KEEPALIVE std::size_t xl_kind_count() { return kindCount; }
EMSCRIPTEN_KEEPALIVE const char* xl_kind_name(std::size_t kind) {
    return kind < kindCount ? kindNames[kind].c_str() : "";
}

// The lines of a record in the listing, the empty line after it included.
EMSCRIPTEN_KEEPALIVE std::size_t xl_record_lines() {
    const std::string form = listingOf({});
    return static_cast<std::size_t>(std::count(form.begin(), form.end(), '\n')) + 1;
}

// The most memory the module can grow to, in bytes.
EMSCRIPTEN_KEEPALIVE double xl_max_memory() { return XMLLEX_MAX_MEMORY; }

// Makes room for a document of `size` bytes. Returns 0 when its text would be longer than
// the records' 32-bit positions allow.
EMSCRIPTEN_KEEPALIVE int xl_begin(double size) {
    if (size + 1 > static_cast<double>(xmllex::maxTextLength)) {
        return 0;
    }
    document.wide.reserve(static_cast<std::size_t>(size) + 1);
    return 1;
}

// A buffer for the next `count` bytes of the document.
EMSCRIPTEN_KEEPALIVE char* xl_staging(std::size_t count) {
    staging.resize(count);
    return staging.data();
}

// Appends the first `count` bytes of the buffer to the text, as the program's reader
// does: each byte the character of its value, CR LF as LF.
EMSCRIPTEN_KEEPALIVE void xl_append(std::size_t count) {
    std::u16string& wide = document.wide;
    const std::size_t start = wide.size();
    wide.resize(start + count + 1);
    wide.resize(start + xmllex::convertPiece(document.conversion, {staging.data(), count},
                                             wide.data() + start));
}

// Ends the text (a CR still waiting stays, and a LF follows the last line) and splits it.
// Returns the number of records, or -1 when the text is too long for the records' positions.
EMSCRIPTEN_KEEPALIVE int xl_finish() {
    std::u16string& wide = document.wide;
    const std::size_t start = wide.size();
    wide.resize(start + 2);
    wide.resize(start + xmllex::convertEnd(document.conversion, wide.data() + start));
    if (wide.size() > xmllex::maxTextLength) {
        return -1;
    }
    std::vector<char>().swap(staging);
    std::string& text = document.text;
    text.resize(wide.size());
    for (std::size_t i = 0; i < wide.size(); ++i) {
        text[i] = static_cast<char>(wide[i]);
    }
    pSplitting = &document.records;
    splittingSize = wide.size();
    xmllex::splitIntoLexemes(document.records, std::move(wide));
    pSplitting = nullptr;
    const std::size_t count = document.records.size();
    document.positions.reserve(count);
    document.kinds.reserve(count);
    for (const xmllex::Lexeme* pLexeme : document.records) {
        const auto kind = static_cast<std::uint8_t>(pLexeme->type);
        document.positions.push_back(pLexeme->position);
        document.kinds.push_back(kind);
        ++document.counts[kind < document.counts.size() ? kind : 0];
    }
    document.lineStarts.push_back(0);
    // the last line feed is the one added after the last line: no line starts after it
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\n') {
            document.lineStarts.push_back(static_cast<std::int32_t>(i + 1));
        }
    }
    return static_cast<int>(count);
}

EMSCRIPTEN_KEEPALIVE const char* xl_text() { return document.text.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t xl_text_size() { return document.text.size(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_positions() { return document.positions.data(); }
// where each record's text starts in the document text
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_starts() { return document.positions.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* xl_kinds() { return document.kinds.data(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_counts() { return document.counts.data(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_line_starts() { return document.lineStarts.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t xl_line_count() { return document.lineStarts.size(); }

// The listing of records [from, to), each followed by an empty line as the program writes
// it. With `maxText` above 0, a record whose printed text is longer shows only that many
// characters of it; `xl_printed_lengths` then tells each record's full printed length.
EMSCRIPTEN_KEEPALIVE std::size_t xl_listing(std::size_t from, std::size_t to, std::size_t maxText) {
    document.listing.clear();
    document.printedLengths.clear();
    StringOutput buffer(document.listing);
    std::ostream out(&buffer);
    to = to < document.records.size() ? to : document.records.size();
    for (std::size_t i = from; i < to; ++i) {
        const xmllex::Lexeme* pLexeme = document.records[i];
        const std::size_t length = printedLength(pLexeme->text);
        document.printedLengths.push_back(static_cast<std::int32_t>(length));
        if (maxText > 0 && length > maxText) {
            const xmllex::Lexeme shortened{pLexeme->type, pLexeme->text.substr(0, maxText),
                                           pLexeme->position, pLexeme->lineNumber,
                                           pLexeme->symbolNumber};
            out << &shortened;
        } else {
            out << pLexeme;
        }
        buffer.sputc('\n');
    }
    return document.listing.size();
}

EMSCRIPTEN_KEEPALIVE const char* xl_listing_data() { return document.listing.data(); }

// Finds the records whose printed text holds the first `count` bytes of the staging
// buffer; returns how many, listed by `xl_found`.
EMSCRIPTEN_KEEPALIVE std::size_t xl_find(std::size_t count) {
    const std::string_view query(staging.data(), count);
    document.found.clear();
    for (std::size_t i = 0; i < document.records.size(); ++i) {
        const std::u16string& text = document.records[i]->text;
        if (contains(std::u16string_view(text).substr(0, printedLength(text)), query)) {
            document.found.push_back(static_cast<std::int32_t>(i));
        }
    }
    return document.found.size();
}
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_found() { return document.found.data(); }

// The whole text of record `index`, a byte a character (xl_record_text_data).
EMSCRIPTEN_KEEPALIVE std::size_t xl_record_text(std::size_t index) {
    document.recordText.clear();
    if (index < document.records.size()) {
        for (const char16_t c : document.records[index]->text) {
            document.recordText.push_back(static_cast<char>(c));
        }
    }
    return document.recordText.size();
}
EMSCRIPTEN_KEEPALIVE const char* xl_record_text_data() { return document.recordText.data(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_printed_lengths() {
    return document.printedLengths.data();
}

}  // extern "C"
