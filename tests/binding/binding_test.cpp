// The page's binding built for the host: fed a document in pieces as the page's worker
// feeds it, its text, listing and line table are the library's for the whole document,
// wherever the pieces are cut.
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/listing.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// The binding's functions, as the page calls them.
extern "C" {
int xl_begin(double size);
char* xl_staging(std::size_t count);
void xl_append(std::size_t count);
int xl_finish();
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

// Feeds `bytes` cut before each offset of `cuts` (rising) to the binding, in a child
// process: the binding holds one document for the module's life, as the page's worker
// does.
Fed fedInPieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    int ends[2];
    if (pipe(ends) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        int status = 1;
        if (xl_begin(static_cast<double>(bytes.size())) == 1) {
            std::size_t from = 0;
            std::vector<std::size_t> ends_(cuts);
            ends_.push_back(bytes.size());
            for (const std::size_t end : ends_) {
                std::memcpy(xl_staging(end - from), bytes.data() + from, end - from);
                xl_append(end - from);
                from = end;
            }
            const int records = xl_finish();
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

// The same from the library, given the whole document at once.
Fed fromLibrary(const std::string& bytes) {
    const std::u16string text = xmllex::textFromBytes(bytes);
    Fed fed;
    for (const char16_t c : text) {
        fed.text += static_cast<char>(c);
    }
    std::vector<xmllex::Lexeme*> lexemes;
    xmllex::splitIntoLexemes(lexemes, text);
    std::stringbuf listing;
    for (const xmllex::Lexeme* pLexeme : lexemes) {
        xmllex::writeListingRecord(
            listing, xmllex::LexemeView<char16_t>{pLexeme->type, pLexeme->text, pLexeme->position,
                                                  pLexeme->lineNumber, pLexeme->symbolNumber, 0});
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

struct DocumentRow {
    const char* name;
    std::string bytes;
};

void PrintTo(const DocumentRow& row, std::ostream* out) { *out << row.name; }

class BindingPieces : public testing::TestWithParam<DocumentRow> {};

TEST_P(BindingPieces, WholeDocument) {
    const std::string& bytes = GetParam().bytes;
    expectSame(fedInPieces(bytes, {}), fromLibrary(bytes));
}

// Two pieces, cut before every byte: each seam of the staging place, a CR LF and a tag
// across it included.
TEST_P(BindingPieces, CutOnceAnywhere) {
    const std::string& bytes = GetParam().bytes;
    const Fed expected = fromLibrary(bytes);
    for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
        SCOPED_TRACE(testing::Message() << "cut before byte " << cut);
        expectSame(fedInPieces(bytes, {cut}), expected);
    }
}

// A piece for every byte, and for every two: a CR waits across each seam.
TEST_P(BindingPieces, SmallPieces) {
    const std::string& bytes = GetParam().bytes;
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
    [](const testing::TestParamInfo<DocumentRow>& info) { return info.param.name; });

}  // namespace
