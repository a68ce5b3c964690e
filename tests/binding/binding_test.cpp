// The page's binding built for the host: fed a document in pieces as the page's worker
// feeds it, its text, listing and line table are the library's for the whole document,
// wherever the pieces are cut; and a document cut into stretches at some of its '<', each
// counted and listed on its own from the join of the counts before it, lists as the whole.
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/text_count.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The binding's functions, as the page calls them.
extern "C" {
int xl_begin(double size, double position, double line, double column);
char* xl_staging(std::size_t count);
void xl_append(std::size_t count);
int xl_finish(int atEnd);
void xl_count_begin();
char* xl_count_staging(std::size_t count);
void xl_count_append(std::size_t count);
const double* xl_count_finish(int atEnd);
const double* xl_count_records();
std::size_t xl_kind_count();
const char* xl_text();
std::size_t xl_text_size();
const std::int32_t* xl_line_starts();
std::size_t xl_line_count();
std::size_t xl_listing(std::size_t from, std::size_t to, std::size_t maxText, int json,
                       unsigned kinds);
const char* xl_listing_data();
}

namespace {

// What the page reads back once a document is fed.
struct Fed {
    std::string text;
    std::string listing;
    std::vector<std::int32_t> lineStarts;

    bool operator==(const Fed&) const = default;
};

std::string serialised(const Fed& fed) {
    std::string bytes;
    for (const std::string* part : {&fed.text, &fed.listing}) {
        bytes += std::to_string(part->size()) + ' ' + *part;
    }
    for (const std::int32_t start : fed.lineStarts) {
        bytes += std::to_string(start) + ' ';
    }
    return bytes;
}

Fed deserialised(const std::string& bytes) {
    Fed fed;
    std::size_t at = 0;
    for (std::string* part : {&fed.text, &fed.listing}) {
        const std::size_t blank = bytes.find(' ', at);
        const std::size_t size = std::stoul(bytes.substr(at, blank - at));
        *part = bytes.substr(blank + 1, size);
        at = blank + 1 + size;
    }
    std::istringstream starts(bytes.substr(at));
    for (std::int32_t start = 0; starts >> start;) {
        fed.lineStarts.push_back(start);
    }
    return fed;
}

// Where the bytes fed stand in their document: the numbers of their first character, and
// whether the document ends with them or goes on with a '<'; and whether the module listed
// another document before them, as a worker lists the stretches of a document in turn.
struct Place {
    xmllex::TextNumbers first;
    bool atEnd = true;
    bool afterAnother = false;
};

// A document the module lists before, with a text elsewhere and numbers elsewhere.
void listAnother() {
    const std::string_view other = "<x/y a='\r\n'>\n\r\n<z";
    xl_begin(static_cast<double>(other.size()), 3, 1, 1);
    std::memcpy(xl_staging(other.size()), other.data(), other.size());
    xl_append(other.size());
    xl_finish(0);
}

// Feeds `bytes` cut before each offset of `cuts` (rising) to the binding, in a child
// process: the binding holds one document for the module's life, as the page's worker
// does.
Fed fedInPieces(const std::string& bytes, const std::vector<std::size_t>& cuts,
                const Place& place = {}) {
    int ends[2];
    if (pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        int status = 1;
        if (place.afterAnother) {
            listAnother();
        }
        const auto number = [](std::int64_t value) { return static_cast<double>(value); };
        if (xl_begin(number(static_cast<std::int64_t>(bytes.size())), number(place.first.position),
                     number(place.first.line), number(place.first.column)) == 1) {
            std::size_t from = 0;
            std::vector<std::size_t> ends_(cuts);
            ends_.push_back(bytes.size());
            for (const std::size_t end : ends_) {
                std::memcpy(xl_staging(end - from), bytes.data() + from, end - from);
                xl_append(end - from);
                from = end;
            }
            const int records = xl_finish(place.atEnd ? 1 : 0);
            Fed fed;
            fed.text.assign(xl_text(), xl_text_size());
            const std::size_t listed = xl_listing(0, static_cast<std::size_t>(records), 0, 0, ~0U);
            fed.listing.assign(xl_listing_data(), listed);
            fed.lineStarts.assign(xl_line_starts(), xl_line_starts() + xl_line_count());
            const std::string out = serialised(fed);
            status =
                write(ends[1], out.data(), out.size()) == static_cast<ssize_t>(out.size()) ? 0 : 1;
        }
        _exit(status);
    }
    close(ends[1]);
    std::string out;
    char chunk[4096];
    for (ssize_t count = 0; (count = read(ends[0], chunk, sizeof chunk)) > 0;) {
        out.append(chunk, static_cast<std::size_t>(count));
    }
    close(ends[0]);
    int waitStatus = 0;
    waitpid(child, &waitStatus, 0);
    if (!WIFEXITED(waitStatus) || WEXITSTATUS(waitStatus) != 0) {
        ADD_FAILURE() << "the binding's run failed, wait status " << waitStatus;
        return {};
    }
    return deserialised(out);
}

// The same from the library, given the whole document at once; with `first`, its records
// as they stand in a document where its first character has those numbers.
Fed fromLibrary(const std::string& bytes, const xmllex::TextNumbers& first = {}) {
    const std::u16string text = xmllex::textFromBytes(bytes);
    Fed fed;
    for (const char16_t c : text) {
        fed.text += static_cast<char>(c);
    }
    std::vector<xmllex::Lexeme*> lexemes;
    xmllex::splitIntoLexemes(lexemes, text);
    std::stringbuf listing;
    for (const xmllex::Lexeme* pLexeme : lexemes) {
        const xmllex::TextNumbers at =
            xmllex::joined(first, {pLexeme->position, pLexeme->lineNumber, pLexeme->symbolNumber});
        xmllex::writeListingRecord(listing, xmllex::LexemeView<char16_t>{pLexeme->type,
                                                                         pLexeme->text, at.position,
                                                                         at.line, at.column, 0});
    }
    xmllex::deleteLexemes(lexemes);
    fed.listing = listing.str();
    // a line starts after each line feed but the one after the last line
    fed.lineStarts.push_back(0);
    for (std::size_t i = 0; i + 1 < fed.text.size(); ++i) {
        if (fed.text[i] == '\n') {
            fed.lineStarts.push_back(static_cast<std::int32_t>(i + 1));
        }
    }
    return fed;
}

void expectSame(const Fed& fed, const Fed& expected) {
    EXPECT_EQ(fed.text, expected.text);
    EXPECT_EQ(fed.listing, expected.listing);
    EXPECT_EQ(fed.lineStarts, expected.lineStarts);
}

// A row of a table of cases: its name, which names its test too, and its value.
template <typename Value>
struct NamedRow {
    const char* name;
    Value value;
};

template <typename Value>
void PrintTo(const NamedRow<Value>& row, std::ostream* out) {
    *out << row.name;
}

template <typename Value>
std::string nameOf(const testing::TestParamInfo<NamedRow<Value>>& info) {
    return info.param.name;
}

using DocumentRow = NamedRow<std::string>;

class BindingPieces : public testing::TestWithParam<DocumentRow> {};

TEST_P(BindingPieces, WholeDocument) {
    const std::string& bytes = GetParam().value;
    expectSame(fedInPieces(bytes, {}), fromLibrary(bytes));
}

// Two pieces, cut before every byte: each seam of the staging place, a CR LF and a tag
// across it included.
TEST_P(BindingPieces, CutOnceAnywhere) {
    const std::string& bytes = GetParam().value;
    const Fed expected = fromLibrary(bytes);
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut before byte " << cut);
        expectSame(fedInPieces(bytes, {cut}), expected);
    }
}

// A piece for every byte, and for every two: a CR waits across each seam.
TEST_P(BindingPieces, SmallPieces) {
    const std::string& bytes = GetParam().value;
    const Fed expected = fromLibrary(bytes);
    for (const std::size_t step : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << step);
        std::vector<std::size_t> cuts;
        for (std::size_t cut = step; cut < bytes.size(); cut += step) {
            cuts.push_back(cut);
        }
        expectSame(fedInPieces(bytes, cuts), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, BindingPieces,
    testing::Values(DocumentRow{"OneElement", "<a>x</a>"}, DocumentRow{"Empty", ""},
                    DocumentRow{"OneLineFeed", "\n"}, DocumentRow{"EndsInLineFeed", "<a>x</a>\n"},
                    DocumentRow{"Attributes", "<a x='1' y=\"2\">t</a>"},
                    DocumentRow{"CrLfLines", "<a>\r\n<b c='d'>\r\ne</b>\r\n</a>\r\n"},
                    DocumentRow{"LoneCarriageReturns", "<a>\r\rx\r</a>\r"},
                    DocumentRow{"CarriageReturnsAtTheEnd", "<a>x\r\r\n\r"},
                    DocumentRow{"SlashInName", "<a/b>t</a/b>"},
                    DocumentRow{"NotUtf8AndNul", std::string("<a>\xFF\xC3\xA9\0z</a>\n<b>", 15)},
                    DocumentRow{"Unclosed", "<a v='open\n<b>\ntext"},
                    DocumentRow{"Example",
                                [] {
                                    std::string text = "<?xml version='1.0'?>\n"
                                                       "<note id=\"7\">\r\n"
                                                       "  <to>Tove</to>\n"
                                                       "  <body>Don't forget\r\nme</body>\n"
                                                       "</note>\n";
                                    return text;
                                }()}),
    nameOf<std::string>);

// A stretch counted as the page's index counts it: its bytes fed in pieces and forgotten.
struct Counted {
    xmllex::TextNumbers count;
    std::vector<double> records;  // of each kind
};

Counted countedInPieces(std::string_view bytes, std::size_t pieceSize, bool atEnd) {
    xl_count_begin();
    for (std::size_t from = 0; from < bytes.size(); from += pieceSize) {
        const std::string_view piece = bytes.substr(from, pieceSize);
        std::memcpy(xl_count_staging(piece.size()), piece.data(), piece.size());
        xl_count_append(piece.size());
    }
    const double* pNumbers = xl_count_finish(atEnd ? 1 : 0);
    const auto number = [](double value) { return static_cast<std::int64_t>(value); };
    Counted counted{{number(pNumbers[0]), number(pNumbers[1]), number(pNumbers[2])}, {}};
    counted.records.assign(xl_count_records(), xl_count_records() + xl_kind_count());
    return counted;
}

// The records of each kind in the library's listing of the whole document.
std::vector<double> recordsOfEachKind(const std::string& bytes) {
    std::vector<xmllex::Lexeme*> lexemes;
    xmllex::splitIntoLexemes(lexemes, xmllex::textFromBytes(bytes));
    std::vector<double> records(xl_kind_count());
    for (const xmllex::Lexeme* pLexeme : lexemes) {
        ++records[static_cast<std::size_t>(pLexeme->type)];
    }
    xmllex::deleteLexemes(lexemes);
    return records;
}

// The offsets of the document's '<' but one at its start: where a stretch may begin.
std::vector<std::size_t> bracketsIn(const std::string& bytes) {
    std::vector<std::size_t> brackets;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (bytes[i] == '<') {
            brackets.push_back(i);
        }
    }
    return brackets;
}

// Cut into stretches just before each offset of `cuts`, each counted (in pieces of
// `pieceSize` bytes) and listed on its own from the join of the counts before it: the
// listings joined, the counts joined and the records of each kind summed are the whole
// document's.
void expectStretchesListAsWhole(const std::string& bytes, const std::vector<std::size_t>& cuts,
                                std::size_t pieceSize) {
    std::vector<std::size_t> ends(cuts);
    ends.push_back(bytes.size());
    xmllex::TextNumbers first;
    std::vector<double> records(xl_kind_count());
    std::string listing;
    std::size_t from = 0;
    for (const std::size_t end : ends) {
        const std::string stretch = bytes.substr(from, end - from);
        const bool atEnd = end == bytes.size();
        const Counted counted = countedInPieces(stretch, pieceSize, atEnd);
        listing += fedInPieces(stretch, {}, {first, atEnd, true}).listing;
        first = xmllex::joined(first, counted.count);
        std::transform(records.begin(), records.end(), counted.records.begin(), records.begin(),
                       std::plus<>());
        from = end;
    }
    const Fed whole = fromLibrary(bytes);
    EXPECT_EQ(listing, whole.listing);
    EXPECT_EQ(first, xmllex::countOf(whole.text));
    EXPECT_EQ(records, recordsOfEachKind(bytes));
}

// Each '<' alone, and all of them at once, in pieces of one byte and of the whole: a CR
// before a cut, an inner text that the next stretch's '<' completes, blanks waiting for it.
TEST_P(BindingPieces, Stretches) {
    const std::string& bytes = GetParam().value;
    const std::vector<std::size_t> brackets = bracketsIn(bytes);
    for (const std::size_t pieceSize : {std::size_t{1}, bytes.size() + 1}) {
        SCOPED_TRACE(testing::Message() << "counted in pieces of " << pieceSize);
        expectStretchesListAsWhole(bytes, brackets, pieceSize);
        for (const std::size_t cut : brackets) {
            SCOPED_TRACE(testing::Message() << "cut before byte " << cut);
            expectStretchesListAsWhole(bytes, {cut}, pieceSize);
        }
    }
}

using FarRow = NamedRow<xmllex::TextNumbers>;

class BindingFarOn : public testing::TestWithParam<FarRow> {};

// A stretch far into a document lists its records with the numbers they have there, past
// what 32 bits hold, its column on its first line going on from the one it starts at.
TEST_P(BindingFarOn, ListsWithTheDocumentsNumbers) {
    const std::string bytes = "<a x='1'>text\r\n<b/>\n  <c>\xC3\xA9</c>";
    const FarRow& row = GetParam();
    expectSame(fedInPieces(bytes, {5}, {row.value, true}), fromLibrary(bytes, row.value));
}

constexpr std::int64_t past32 = (std::int64_t{1} << 32) + 7;

INSTANTIATE_TEST_SUITE_P(Places, BindingFarOn,
                         testing::Values(FarRow{"Start", {}},
                                         FarRow{"PositionPast32Bits", {past32, 2, 9}},
                                         FarRow{"LinePast32Bits", {3 * past32, past32, 1}},
                                         FarRow{"ColumnPast32Bits", {2 * past32, 0, 2 * past32}},
                                         FarRow{"PastLargestInt32", {0x7FFFFFFF, 5, 0x7FFFFFFF}}),
                         nameOf<xmllex::TextNumbers>);

}  // namespace
