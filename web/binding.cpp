// The page's lexer: the document's bytes come in pieces, each converted into text in place
// and fed to the library's tokenizer at once, and the sink keeps a few numbers a record:
// no record of its own on the heap, and a text only where it is not the document's own
// characters from the record's start on. The page asks for the listing of a range of
// records at a time, written by the library's listing writer, so the whole listing is
// never held at once.
//
// The text held may be a stretch of a larger document that starts at a '<' (the page
// holds only the part of a large document in view): its records' positions and line
// starts are kept as offsets into the text held, and the 64-bit numbers of its first
// character, joined with those offsets' counts, give every number the page shows or saves.
// A second run, the count, reads a stretch without keeping it: its count and how many
// records of each kind it gives, which make the page's index of a large document.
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
#include <utility>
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
    std::int64_t lineNumber;
    std::int64_t symbolNumber;
};

struct Document {
    xmllex::TextConversion conversion;
    xmllex::Tokenizer tokenizer;
    xmllex::TextNumbers first;  // the numbers of the first character of the text
    std::string text;           // the text as the tokenizer sees it, one byte a character
    std::size_t textSize = 0;
    std::vector<std::int32_t> positions;  // of each record, rising, as offsets into `text`
    std::vector<std::int32_t> starts;     // of each record's text, as offsets into `text`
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

// A stretch of a document read and forgotten, a piece at a time: the count of its text and
// its records of each kind. It starts at the document's start or at a '<'.
struct Count {
    xmllex::TextConversion conversion;
    xmllex::Tokenizer tokenizer;
    std::vector<char> staging;  // a character of room before the bytes, which it is converted into
    xmllex::TextNumbers numbers;
    std::array<double, 3> numbersOut{};       // the count, for the page
    std::array<double, kindCount> records{};  // of each kind
};

Count counting;

// The numbers the tokenizer counts for the character at `offset` in the text: the count of
// the text before it (its line feeds, and the characters since the last) joined to the
// numbers of the text's first character.
xmllex::TextNumbers numbersAt(std::int32_t offset) {
    const auto& starts = document.lineStarts;
    const auto line = std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin() - 1;
    const std::int32_t lineStart = starts[static_cast<std::size_t>(line)];
    const xmllex::TextNumbers before =
        line == 0 ? xmllex::along({}, offset)
                  : xmllex::along(xmllex::afterLineFeed({lineStart - 1, line - 1, 0}),
                                  offset - lineStart);
    return xmllex::joined(document.first, before);
}

// The offset in the text of a number the tokenizer counted from the text's first character.
std::int32_t offsetOf(std::int64_t position) {
    // the text is shorter than 2^31 characters (xl_begin): every offset fits 32 bits
    return static_cast<std::int32_t>(position - document.first.position);
}

// Keeps a completed lexeme: its numbers, and what of it the document does not tell.
void keep(const LexemeView<char>& lexeme) {
    const auto index = static_cast<std::uint32_t>(document.positions.size());
    const std::int32_t start = offsetOf(lexeme.start);
    const std::string_view own = std::string_view(document.text).substr(0, document.textSize);
    if (own.substr(static_cast<std::size_t>(start), lexeme.text.size()) != lexeme.text) {
        document.textsElsewhere.push_back(
            {index, static_cast<std::uint32_t>(document.texts.size())});
        document.texts.append(lexeme.text);
    }
    const std::int32_t position = offsetOf(lexeme.position);
    const xmllex::TextNumbers at = numbersAt(position);
    if (at.line != lexeme.lineNumber || at.column != lexeme.symbolNumber) {
        document.countersElsewhere.push_back({index, lexeme.lineNumber, lexeme.symbolNumber});
    }
    const auto kind = static_cast<std::uint8_t>(lexeme.type);
    document.positions.push_back(position);
    document.starts.push_back(start);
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
    const std::int64_t first = document.first.position;
    lexeme.position = first + document.positions[index];
    lexeme.start = first + document.starts[index];
    const TextElsewhere* pText = elsewhere(document.textsElsewhere, index);
    const char* pFirst = pText != nullptr ? document.texts.data() + pText->offset
                                          : document.text.data() + document.starts[index];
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

namespace {

// Ends the module when memory runs out, which the page reports.
void endWhenMemoryRunsOut() {
    std::set_new_handler([] {
        reportOutOfMemory();
        std::abort();
    });
}

}  // namespace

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

// Makes room for `size` bytes of a document, which start at a character whose numbers are
// `position`, `line` and `column` (0, 0, 0 at the document's start; elsewhere it is a
// '<'), in place of any begun before. Returns 0 when their text would be longer than the records'
// 32-bit offsets allow.
EMSCRIPTEN_KEEPALIVE int xl_begin(double size, double position, double line, double column) {
    if (size + 2 > static_cast<double>(xmllex::maxTextLength)) {
        return 0;
    }
    endWhenMemoryRunsOut();
    // a document begun before goes; the case table stays
    std::vector<char32_t> folds = std::move(document.folds);
    document = Document{};
    document.folds = std::move(folds);
    document.first = {static_cast<std::int64_t>(position), static_cast<std::int64_t>(line),
                      static_cast<std::int64_t>(column)};
    document.tokenizer = xmllex::tokenizerAt<char>(document.first);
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
// With `atEnd` 0 the bytes end just before a '<' of the rest of the document: that '<'
// follows the text, completing what it completes, and the line feed after it only ends
// the last line for the views. Returns the number of records, or -1 when the text is too
// long for the records' offsets.
EMSCRIPTEN_KEEPALIVE int xl_finish(int atEnd) {
    const std::size_t from = document.textSize;
    if (from + 2 > xmllex::maxTextLength) {
        return -1;
    }
    char* const pOut = document.text.data() + from;
    if (atEnd != 0) {
        document.textSize += xmllex::convertEnd(document.conversion, pOut);
        feedFrom(from);
        xmllex::finish(document.tokenizer);
    } else {
        // a CR before the '<' is no part of a CR LF: it stays
        const bool waitingReturn = document.conversion.pendingReturn;
        if (waitingReturn) {
            pOut[0] = '\r';
        }
        pOut[waitingReturn ? 1 : 0] = '<';
        document.textSize += waitingReturn ? 2 : 1;
        feedFrom(from);
        document.text[document.textSize++] = '\n';
        document.lineStarts.push_back(static_cast<std::int32_t>(document.textSize));
        document.wideLines.push_back(0);
    }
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

// A count of a stretch read anew: its bytes come as the document's do, and are forgotten.
EMSCRIPTEN_KEEPALIVE void xl_count_begin() {
    endWhenMemoryRunsOut();
    counting = Count{};
}

// Where the next `count` bytes of the stretch go.
EMSCRIPTEN_KEEPALIVE char* xl_count_staging(std::size_t count) {
    counting.staging.resize(count + 1);
    return counting.staging.data() + 1;
}

}  // extern "C"

namespace {

// Counts `text` and its records into the count.
void countText(std::string_view text) {
    auto take = [](const LexemeView<char>& lexeme) {
        const auto kind = static_cast<std::size_t>(lexeme.type);
        ++counting.records[kind < kindCount ? kind : 0];
    };
    xmllex::feed(counting.tokenizer, text, xmllex::sinkTo<char>(take));
    counting.numbers = xmllex::joined(counting.numbers, xmllex::countOf(text));
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE void xl_count_append(std::size_t count) {
    char* const pOut = counting.staging.data();
    const std::size_t size = xmllex::convertPiece(counting.conversion, {pOut + 1, count}, pOut);
    countText({pOut, size});
}

// Ends the stretch: at the document's end (`atEnd` 1), or just before a '<', which
// completes what it completes here but is counted with the stretch after it. Returns the
// count's position, line and column at `xl_count_numbers` (3 numbers) and the records of
// each kind at `xl_count_records`.
EMSCRIPTEN_KEEPALIVE const double* xl_count_finish(int atEnd) {
    if (atEnd != 0) {
        std::array<char, 2> end{};
        countText({end.data(), xmllex::convertEnd(counting.conversion, end.data())});
        xmllex::finish(counting.tokenizer);
    } else {
        if (counting.conversion.pendingReturn) {
            countText("\r");
        }
        const xmllex::TextNumbers numbers = counting.numbers;
        countText("<");
        counting.numbers = numbers;
    }
    counting.numbersOut = {static_cast<double>(counting.numbers.position),
                           static_cast<double>(counting.numbers.line),
                           static_cast<double>(counting.numbers.column)};
    return counting.numbersOut.data();
}
EMSCRIPTEN_KEEPALIVE const double* xl_count_records() { return counting.records.data(); }

}  // extern "C"
