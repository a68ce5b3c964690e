// The page's lexer: the document's bytes come in pieces, each converted into text in place
// and fed to the library's tokenizer at once, and the sink keeps a few numbers a record:
// no record of its own on the heap, and a text only where it is not the document's own
// characters from the record's start on. The page asks for the listing of a range of
// records at a time, written by the library's listing writer, so the whole listing is
// never held at once.
#include "xmllex/block_buffer.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/json_record.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/text_count.hpp"
#include "xmllex/tokenizer.hpp"
#include "xmllex/utf8.hpp"

#include <emscripten.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

using xmllex::LexemeType;
using xmllex::LexemeView;

constexpr std::size_t kindCount = static_cast<std::size_t>(LexemeType::InnerText) + 1;

// What a record holds that the document does not tell: its text where that is not the
// document's characters from its start on ('<a/b>' gives 'ab'), and its line and column
// where they are not those of its position.
struct TextElsewhere {
    std::uint32_t record;
    std::uint32_t offset;  // in `Document::texts`
};
struct CountersElsewhere {
    std::uint32_t record;
    std::int32_t lineNumber;
    std::int32_t symbolNumber;
};

struct Document {
    xmllex::TextConversion conversion;
    xmllex::Tokenizer tokenizer;
    std::string text;  // the text as the tokenizer sees it, one byte a character
    std::size_t textSize = 0;
    std::vector<std::int32_t> positions;  // of each record, rising
    std::vector<std::int32_t> starts;     // of each record's text
    std::vector<std::uint32_t> lengths;   // of each record's text
    std::vector<std::uint8_t> kinds;      // of each record
    std::vector<TextElsewhere> textsElsewhere;
    std::string texts;
    std::vector<CountersElsewhere> countersElsewhere;
    std::vector<std::int32_t> lineStarts{0};       // where each line of the text starts
    std::vector<std::uint8_t> wideLines{0};        // whether each holds a byte above 127
    std::array<std::int32_t, kindCount> counts{};  // records of each kind
    std::string listing;                           // the range asked for last
    std::vector<std::int32_t> printedLengths;
    std::vector<double> numbers;      // the line and column of each record in that range
    std::vector<std::int32_t> found;  // the records the last search found
    std::vector<std::int32_t> hits;   // where each one's first match stands in the text
    std::vector<char> query;
    std::vector<char32_t> folds;  // pairs: a character and its lower case, rising
};

Document document;

// The numbers the tokenizer counts for a character at `position`: those of the first
// character of its line, which the line feed before it gives, then along the line.
xmllex::TextNumbers numbersAt(std::int32_t position) {
    const auto& starts = document.lineStarts;
    const auto line = std::upper_bound(starts.begin(), starts.end(), position) - starts.begin() - 1;
    const std::int32_t lineStart = starts[static_cast<std::size_t>(line)];
    const xmllex::TextNumbers first =
        line == 0 ? xmllex::TextNumbers{}
                  : xmllex::afterLineFeed({lineStart - 1, static_cast<std::int64_t>(line) - 1, 0});
    return xmllex::along(first, position - lineStart);
}

// Keeps a completed lexeme: its numbers, and what of it the document does not tell.
void keep(const LexemeView<char>& lexeme) {
    const auto index = static_cast<std::uint32_t>(document.positions.size());
    const auto start = static_cast<std::size_t>(lexeme.start);
    const std::string_view own = std::string_view(document.text).substr(0, document.textSize);
    if (own.substr(start, lexeme.text.size()) != lexeme.text) {
        document.textsElsewhere.push_back(
            {index, static_cast<std::uint32_t>(document.texts.size())});
        document.texts.append(lexeme.text);
    }
    // the text is shorter than 2^31 characters (xl_begin): every number fits 32 bits
    const auto position = static_cast<std::int32_t>(lexeme.position);
    const xmllex::TextNumbers at = numbersAt(position);
    if (at.line != lexeme.lineNumber || at.column != lexeme.symbolNumber) {
        document.countersElsewhere.push_back({index, static_cast<std::int32_t>(lexeme.lineNumber),
                                              static_cast<std::int32_t>(lexeme.symbolNumber)});
    }
    const auto kind = static_cast<std::uint8_t>(lexeme.type);
    document.positions.push_back(position);
    document.starts.push_back(static_cast<std::int32_t>(lexeme.start));
    document.lengths.push_back(static_cast<std::uint32_t>(lexeme.text.size()));
    document.kinds.push_back(kind);
    ++document.counts[kind < kindCount ? kind : 0];
}

// Feeds the text from `from` on, up to what is converted, noting where its lines start.
void feedFrom(std::size_t from) {
    const std::string_view piece(document.text.data() + from, document.textSize - from);
    for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] == '\n') {
            document.lineStarts.push_back(static_cast<std::int32_t>(from + i + 1));
            document.wideLines.push_back(0);
        } else if (static_cast<unsigned char>(piece[i]) >= 0x80) {
            document.wideLines.back() = 1;
        }
    }
    auto take = [](const LexemeView<char>& lexeme) { keep(lexeme); };
    xmllex::feed(document.tokenizer, piece, xmllex::sinkTo<char>(take));
}

// What the list holds of record `index`, if anything.
template <typename Elsewhere>
const Elsewhere* elsewhere(const std::vector<Elsewhere>& list, std::size_t index) {
    const auto it = std::lower_bound(
        list.begin(), list.end(), index,
        [](const Elsewhere& item, std::size_t record) { return item.record < record; });
    return it != list.end() && it->record == index ? &*it : nullptr;
}

// Record `index` as the tokenizer handed it on.
LexemeView<char> recordAt(std::size_t index) {
    LexemeView<char> lexeme;
    lexeme.type = static_cast<LexemeType>(document.kinds[index]);
    lexeme.position = document.positions[index];
    lexeme.start = document.starts[index];
    const TextElsewhere* pText = elsewhere(document.textsElsewhere, index);
    const char* pFirst = pText != nullptr ? document.texts.data() + pText->offset
                                          : document.text.data() + lexeme.start;
    lexeme.text = std::string_view(pFirst, document.lengths[index]);
    const CountersElsewhere* pCounters = elsewhere(document.countersElsewhere, index);
    const xmllex::TextNumbers at = numbersAt(document.positions[index]);
    lexeme.lineNumber = pCounters != nullptr ? pCounters->lineNumber : at.line;
    lexeme.symbolNumber = pCounters != nullptr ? pCounters->symbolNumber : at.column;
    return lexeme;
}

// The characters of a text that the listing prints: those before its first NUL.
std::size_t printedLength(std::string_view text) {
    const std::size_t nul = text.find('\0');
    return nul == std::string_view::npos ? text.size() : nul;
}

// Each kind's name as the listing prints it.
const std::array<std::string, kindCount> kindNames = [] {
    std::array<std::string, kindCount> names;
    for (std::size_t kind = 0; kind < kindCount; ++kind) {
        names[kind] = std::string(xmllex::labelOf(static_cast<LexemeType>(kind)));
    }
    return names;
}();

constexpr char32_t foreignByte = 0x110000;  // a byte of no character: this plus the byte

// The lower case of `c` by the table of `Document::folds`: `c` itself when it has none.
char32_t lowerCase(char32_t c) {
    const auto& folds = document.folds;
    std::size_t low = 0;
    std::size_t high = folds.size() / 2;
    while (low < high) {
        const std::size_t middle = (low + high) / 2;
        if (folds[2 * middle] < c) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low < folds.size() / 2 && folds[2 * low] == c ? folds[2 * low + 1] : c;
}

// A text as the search compares it: each UTF-8 character as its lower case, and each byte
// of no character as a unit of its own, which only the same byte matches. `starts` gets
// where each unit starts in the text, and the text's length after the last.
void fold(std::string_view text, std::vector<char32_t>& units, std::vector<std::uint32_t>& starts) {
    units.clear();
    starts.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        starts.push_back(static_cast<std::uint32_t>(i));
        if (lead < 0x80) {
            // what the table says of ASCII, without searching it
            units.push_back(lead >= 'A' && lead <= 'Z' ? lead - 'A' + 'a' : lead);
            ++i;
            continue;
        }
        const int length = xmllex::utf8CharacterLength(text.substr(i));
        if (length < 0) {
            units.push_back(foreignByte + lead);
            ++i;
            continue;
        }
        char32_t c = lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            c = (c << 6) |
                (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        }
        units.push_back(lowerCase(c));
        i += static_cast<std::size_t>(length);
    }
    starts.push_back(static_cast<std::uint32_t>(text.size()));
}

}  // namespace

// Tells the one who made the module (its `onOutOfMemory`) that memory ran out.
// the body is JavaScript, which clang-format would break
// clang-format off
EM_JS(void, reportOutOfMemory, (), {
    if (typeof Module.onOutOfMemory === 'function')
        Module.onOutOfMemory();
});
// clang-format on

extern "C" {

// The kinds of record, and each one's name as the listing prints it.
EMSCRIPTEN_KEEPALIVE std::size_t xl_kind_count() { return kindCount; }
EMSCRIPTEN_KEEPALIVE const char* xl_kind_name(std::size_t kind) {
    return kind < kindCount ? kindNames[kind].c_str() : "";
}

// The lines of a record in the listing, the empty line after it included.
EMSCRIPTEN_KEEPALIVE std::size_t xl_record_lines() {
    std::string form;
    xmllex::StringBuffer buffer(form);
    xmllex::writeListingRecord(buffer, LexemeView<char>{});
    buffer.pubsync();
    return static_cast<std::size_t>(std::count(form.begin(), form.end(), '\n'));
}

// The most memory the module can grow to, in bytes.
EMSCRIPTEN_KEEPALIVE double xl_max_memory() { return XMLLEX_MAX_MEMORY; }

// Makes room for a document of `size` bytes. Returns 0 when its text would be longer than
// the records' 32-bit positions allow. Memory that runs out ends the module, which the
// page reports.
EMSCRIPTEN_KEEPALIVE int xl_begin(double size) {
    if (size + 1 > static_cast<double>(xmllex::maxTextLength)) {
        return 0;
    }
    std::set_new_handler([] {
        reportOutOfMemory();
        std::abort();
    });
    // the text, a line feed after it, and a CR that may wait before that
    document.text.resize(static_cast<std::size_t>(size) + 2);
    return 1;
}

// Where the next `count` bytes of the document go: just after the text so far, which
// their conversion then writes over.
EMSCRIPTEN_KEEPALIVE char* xl_staging(std::size_t /*count*/) {
    return document.text.data() + document.textSize + 1;
}

// Converts the `count` bytes at the staging place into text, as the program's reader
// does (CR LF as LF), and feeds it to the tokenizer.
EMSCRIPTEN_KEEPALIVE void xl_append(std::size_t count) {
    const std::size_t from = document.textSize;
    char* const pOut = document.text.data() + from;
    document.textSize += xmllex::convertPiece(document.conversion, {pOut + 1, count}, pOut);
    feedFrom(from);
}

// Ends the text (a CR still waiting stays, and a LF follows the last line) and the run.
// Returns the number of records, or -1 when the text is too long for the records' positions.
EMSCRIPTEN_KEEPALIVE int xl_finish() {
    const std::size_t from = document.textSize;
    if (from + 2 > xmllex::maxTextLength) {
        return -1;
    }
    document.textSize += xmllex::convertEnd(document.conversion, document.text.data() + from);
    feedFrom(from);
    xmllex::finish(document.tokenizer);
    document.text.resize(document.textSize);
    // the last line feed is the one added after the last line: no line starts after it
    document.lineStarts.pop_back();
    document.wideLines.pop_back();
    return static_cast<int>(document.positions.size());
}

// What is split so far: the records completed, and the characters of text converted.
EMSCRIPTEN_KEEPALIVE std::size_t xl_record_count() { return document.positions.size(); }
EMSCRIPTEN_KEEPALIVE std::size_t xl_converted() { return document.textSize; }

EMSCRIPTEN_KEEPALIVE const char* xl_text() { return document.text.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t xl_text_size() { return document.text.size(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_positions() { return document.positions.data(); }
// where each record's text starts in the document text
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_starts() { return document.starts.data(); }
EMSCRIPTEN_KEEPALIVE const std::uint8_t* xl_kinds() { return document.kinds.data(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_counts() { return document.counts.data(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_line_starts() { return document.lineStarts.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t xl_line_count() { return document.lineStarts.size(); }
// whether each line holds a byte above 127: only those lines are wrapped character by
// character in the page's view
EMSCRIPTEN_KEEPALIVE const std::uint8_t* xl_wide_lines() { return document.wideLines.data(); }

// The records [from, to) of the kinds in `kinds` (a bit a kind), in the listing's form
// (`json` 0) or as JSON Lines (`json` 1), as the library writes them. With `maxText` above
// 0, a record whose text is longer shows only that many characters of it;
// `xl_printed_lengths` then tells each record's full printed length, and `xl_numbers` its
// line and column, two numbers a record.
EMSCRIPTEN_KEEPALIVE std::size_t xl_listing(std::size_t from, std::size_t to, std::size_t maxText,
                                            int json, unsigned kinds) {
    document.listing.clear();
    document.printedLengths.clear();
    document.numbers.clear();
    xmllex::StringBuffer buffer(document.listing);
    xmllex::KeptNumbers kept;
    to = std::min(to, document.positions.size());
    for (std::size_t i = from; i < to; ++i) {
        if ((kinds >> document.kinds[i] & 1U) == 0) {
            continue;
        }
        LexemeView<char> lexeme = recordAt(i);
        document.printedLengths.push_back(static_cast<std::int32_t>(printedLength(lexeme.text)));
        document.numbers.push_back(static_cast<double>(lexeme.lineNumber));
        document.numbers.push_back(static_cast<double>(lexeme.symbolNumber));
        if (maxText > 0) {
            lexeme.text = lexeme.text.substr(0, maxText);
        }
        if (json != 0) {
            xmllex::writeJsonRecord(buffer, lexeme, kept);
        } else {
            xmllex::writeListingRecord(buffer, lexeme, kept);
        }
    }
    buffer.pubsync();
    return document.listing.size();
}

EMSCRIPTEN_KEEPALIVE const char* xl_listing_data() { return document.listing.data(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_printed_lengths() {
    return document.printedLengths.data();
}
EMSCRIPTEN_KEEPALIVE const double* xl_numbers() { return document.numbers.data(); }

// A buffer for a search of `count` bytes.
EMSCRIPTEN_KEEPALIVE char* xl_query(std::size_t count) {
    document.query.resize(count);
    return document.query.data();
}

// Room for the case table: `pairs` pairs of a character and its lower case, rising, as
// the page's script lowers them.
EMSCRIPTEN_KEEPALIVE char32_t* xl_folds(std::size_t pairs) {
    document.folds.resize(2 * pairs);
    return document.folds.data();
}

// Finds the records whose printed text holds the query, either in any case; returns how
// many, listed by `xl_found`. `xl_hits` tells where each one's first match stands in the
// document text, its first byte and its length, or -1 and 0 when the record's text is not
// the document's own characters.
EMSCRIPTEN_KEEPALIVE std::size_t xl_find() {
    std::vector<char32_t> query;
    std::vector<std::uint32_t> queryStarts;
    fold(std::string_view(document.query.data(), document.query.size()), query, queryStarts);
    std::vector<char32_t> units;
    std::vector<std::uint32_t> starts;
    document.found.clear();
    document.hits.clear();
    for (std::size_t i = 0; i < document.positions.size(); ++i) {
        const std::string_view text = recordAt(i).text;
        fold(text.substr(0, printedLength(text)), units, starts);
        const auto match = std::search(units.begin(), units.end(), query.begin(), query.end());
        if (match == units.end()) {
            continue;
        }
        const auto first = static_cast<std::size_t>(match - units.begin());
        const std::uint32_t from = starts[first];
        const std::uint32_t to = starts[first + query.size()];
        const bool own = elsewhere(document.textsElsewhere, i) == nullptr;
        document.found.push_back(static_cast<std::int32_t>(i));
        document.hits.push_back(own ? document.starts[i] + static_cast<std::int32_t>(from) : -1);
        document.hits.push_back(own ? static_cast<std::int32_t>(to - from) : 0);
    }
    return document.found.size();
}
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_hits() { return document.hits.data(); }
EMSCRIPTEN_KEEPALIVE const std::int32_t* xl_found() { return document.found.data(); }

// The whole text of record `index`, a byte a character, at `xl_record_text_data`.
EMSCRIPTEN_KEEPALIVE std::size_t xl_record_text(std::size_t index) {
    return index < document.positions.size() ? recordAt(index).text.size() : 0;
}
EMSCRIPTEN_KEEPALIVE const char* xl_record_text_data(std::size_t index) {
    return index < document.positions.size() ? recordAt(index).text.data() : "";
}

}  // extern "C"
