// The tokenizer fed in pieces: the records never depend on where the pieces are cut, the
// program's byte tokenizer gives the records of the 16-bit one, and each record's start is
// where its text begins.
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/text_count.hpp"
#include "xmllex/tokenizer.hpp"

#include "case_documents.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using xmllex::LexemeType;
using T = LexemeType;

// A completed lexeme as the sink saw it, its text kept one byte a character.
struct Record {
    LexemeType type;
    std::string text;
    std::int64_t position;
    std::int64_t lineNumber;
    std::int64_t symbolNumber;
    std::int64_t start;

    bool operator==(const Record&) const = default;
};

void PrintTo(const Record& r, std::ostream* out) {
    *out << "\n{" << xmllex::labelOf(r.type) << ", '" << r.text << "', position " << r.position
         << ", line " << r.lineNumber << ", column " << r.symbolNumber << ", start " << r.start
         << "}";
}

}  // namespace

namespace xmllex {
void PrintTo(const TextNumbers& n, std::ostream* out) {
    *out << "{" << n.position << ", " << n.line << ", " << n.column << "}";
}
}  // namespace xmllex

namespace {

// The records of the text fed in pieces that end at the given offsets, rising.
std::vector<Record> fedAt(std::string_view text, const std::vector<std::size_t>& cuts) {
    std::vector<Record> records;
    auto keep = [&records](const xmllex::LexemeView<char>& l) {
        records.push_back(
            {l.type, std::string(l.text), l.position, l.lineNumber, l.symbolNumber, l.start});
    };
    xmllex::Tokenizer tokenizer;
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        xmllex::feed(tokenizer, text.substr(from, cut - from), xmllex::sinkTo<char>(keep));
        from = cut;
    }
    xmllex::feed(tokenizer, text.substr(from), xmllex::sinkTo<char>(keep));
    xmllex::finish(tokenizer);
    return records;
}

std::vector<Record> fedWhole(std::string_view text) { return fedAt(text, {}); }

std::vector<Record> fedByCharacter(std::string_view text) {
    std::vector<std::size_t> cuts(text.size());
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        cuts[k] = k;
    }
    return fedAt(text, cuts);
}

std::vector<Record> fedAtRandom(std::string_view text, std::mt19937& random) {
    std::vector<std::size_t> cuts;
    std::uniform_int_distribution<std::size_t> offset(0, text.size());
    const std::size_t count = std::uniform_int_distribution<std::size_t>(1, 8)(random);
    for (std::size_t k = 0; k < count; ++k) {
        cuts.push_back(offset(random));
    }
    std::sort(cuts.begin(), cuts.end());
    return fedAt(text, cuts);
}

// The records of the library's 16-bit list for the same text.
std::vector<Record> listed(std::string_view text) {
    std::u16string wide(text.begin(), text.end());
    std::transform(text.begin(), text.end(), wide.begin(),
                   [](char c) { return static_cast<unsigned char>(c); });
    std::vector<xmllex::Lexeme*> pLexemes;
    xmllex::splitIntoLexemes(pLexemes, wide);
    std::vector<Record> records;
    for (const xmllex::Lexeme* p : pLexemes) {
        std::string bytes(p->text.begin(), p->text.end());
        std::transform(p->text.begin(), p->text.end(), bytes.begin(),
                       [](char16_t c) { return static_cast<char>(c); });
        records.push_back({p->type, bytes, p->position, p->lineNumber, p->symbolNumber, 0});
    }
    xmllex::deleteLexemes(pLexemes);
    return records;
}

std::vector<Record> withoutStarts(std::vector<Record> records) {
    for (Record& r : records) {
        r.start = 0;
    }
    return records;
}

// The records of a tokenizer started at the '<' at `from`, with the count of the text
// before it, fed the rest.
std::vector<Record> fedFrom(std::string_view text, std::size_t from) {
    std::vector<Record> records;
    auto keep = [&records](const xmllex::LexemeView<char>& l) {
        records.push_back(
            {l.type, std::string(l.text), l.position, l.lineNumber, l.symbolNumber, l.start});
    };
    auto tokenizer = xmllex::tokenizerAt<char>(xmllex::countOf(text.substr(0, from)));
    xmllex::feed(tokenizer, text.substr(from), xmllex::sinkTo<char>(keep));
    xmllex::finish(tokenizer);
    return records;
}

// A run started at a '<' lists what the whole run lists after it (the inner text that the
// '<' itself completes belongs to the run before), and every record's numbers are the
// count of the text before its character.
void expectStartsAndCountsAgree(std::string_view text, const std::vector<Record>& whole) {
    for (const Record& r : whole) {
        const xmllex::TextNumbers at = xmllex::countOf(text.substr(0, r.position));
        EXPECT_EQ(xmllex::TextNumbers({r.position, r.lineNumber, r.symbolNumber}), at)
            << "the numbers of the record at " << r.position;
    }
    for (std::size_t from = 0; (from = text.find('<', from)) != std::string_view::npos; ++from) {
        const auto after = std::find_if(whole.begin(), whole.end(), [from](const Record& r) {
            return r.position > static_cast<std::int64_t>(from);
        });
        EXPECT_EQ(fedFrom(text, from), std::vector<Record>(after, whole.end()))
            << "started at " << from;
    }
}

// Every way of feeding the text gives the records of feeding it whole.
void expectCutsChangeNothing(std::string_view text, std::mt19937& random) {
    const std::vector<Record> whole = fedWhole(text);
    expectStartsAndCountsAgree(text, whole);
    EXPECT_EQ(fedByCharacter(text), whole) << "fed one character at a time";
    for (int round = 0; round < 4; ++round) {
        EXPECT_EQ(fedAtRandom(text, random), whole) << "fed in pieces cut at random";
    }
    EXPECT_EQ(withoutStarts(whole), listed(text)) << "the 16-bit list differs";
}

std::string textOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::u16string wide = xmllex::textFromBytes(bytes);
    return {wide.begin(), wide.end()};  // every character is a byte's
}

TEST(FedTokenizer, CutsChangeNothingOnEveryCase) {
    std::mt19937 random(7);
    for (const CaseDocument& file : caseDocuments()) {
        SCOPED_TRACE(file.name);
        expectCutsChangeNothing(textOf(file.document), random);
    }
}

// Short documents of the characters that the rules tell apart, blanks and line feeds
// most often, so that look-aheads span pieces.
TEST(FedTokenizer, CutsChangeNothingOnGeneratedDocuments) {
    constexpr std::string_view alphabet = "<<>>//==\"\"'' \t\n\n   ab:x-\xD0\x01.!?";
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 60);
    for (int k = 0; k < 3000; ++k) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) {
            text.push_back(alphabet[pick(random)]);
        }
        text.push_back('\n');
        SCOPED_TRACE(testing::Message() << "document " << k << ": '" << text << "'");
        expectCutsChangeNothing(text, random);
        if (HasFailure()) {
            break;  // one document shows the fault
        }
    }
}

struct StartRow {
    const char* name;
    std::string input;
    std::vector<Record> expected;
};

void PrintTo(const StartRow& row, std::ostream* out) { *out << row.name; }

class Starts : public testing::TestWithParam<StartRow> {};

TEST_P(Starts, SpanTheText) { EXPECT_EQ(fedWhole(GetParam().input), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    FedTokenizer, Starts,
    testing::Values(
        // the tag's name from its first letter, the value after its quote
        StartRow{"TagAttributeValue",
                 "<item a='xy'>\n",
                 {{T::OpenTag, "item", 6, 0, 6, 1},
                  {T::AttributeName, "a", 7, 0, 7, 6},
                  {T::AttributeValue, "xy", 11, 0, 11, 9}}},
        // blanks after '>' are inner text's own, when text follows them
        StartRow{"InnerTextWithLeadingBlanks",
                 "<a>  hi</a>\n",
                 {{T::OpenTag, "a", 2, 0, 2, 1},
                  {T::InnerText, "  hi", 7, 0, 7, 3},
                  {T::CloseTag, "a", 10, 0, 10, 9}}},
        // a text across lines starts on the first
        StartRow{"InnerTextOverALineFeed",
                 "<a>x\ny</a>\n",
                 {{T::OpenTag, "a", 2, 0, 2, 1},
                  {T::InnerText, "xy", 6, 1, 2, 3},
                  {T::CloseTag, "a", 9, 1, 5, 8}}},
        // an empty lexeme starts where it ends
        StartRow{"EmptyLexemes", "<>\n", {{T::OpenTag, "", 1, 0, 1, 1}}},
        // a name dropped at '<' leaves no start behind: the tag's own is its first letter
        StartRow{"NameDroppedBeforeTag", "ab<c>\n", {{T::OpenTag, "c", 4, 0, 4, 3}}}),
    [](const testing::TestParamInfo<StartRow>& info) { return info.param.name; });

// The counts of stretches, and their joins: the count of a text is the join of the counts
// of its two parts wherever it is cut.
TEST(TextCount, StretchesJoinIntoTheirWhole) {
    // line feeds are added up in runs of at most 255: longer stretches of them carry over
    const std::string lineFeeds255(255, '\n');
    const std::string lineFeeds256(256, '\n');
    const std::string after511 = std::string("x").append(511, '\n').append("ab");
    const std::string thousand = std::string("<a>").append(1000, '\n').append("</a>");
    std::string spread;  // 600 line feeds, a dot after every second
    for (int k = 0; k < 300; ++k) {
        spread += "\n\n.";
    }
    const struct {
        std::string_view text;
        xmllex::TextNumbers count;
    } rows[] = {
        {"", {0, 0, 0}},
        {"<a>", {3, 0, 3}},
        {"\n", {1, 1, 1}},
        {"ab\n", {3, 1, 1}},
        {"\n\nab", {4, 2, 3}},
        {"<a>\n<b", {6, 1, 3}},
        {"x\ny\nzz", {6, 2, 3}},
        {lineFeeds255, {255, 255, 1}},
        {lineFeeds256, {256, 256, 1}},
        {after511, {514, 511, 3}},
        {thousand, {1007, 1000, 5}},
        {spread, {900, 600, 2}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(xmllex::countOf(row.text), row.count);
        for (std::size_t cut = 0; cut <= row.text.size(); ++cut) {
            EXPECT_EQ(xmllex::joined(xmllex::countOf(row.text.substr(0, cut)),
                                     xmllex::countOf(row.text.substr(cut))),
                      row.count)
                << "cut at " << cut;
        }
        const std::u16string wide(row.text.begin(), row.text.end());
        EXPECT_EQ(xmllex::countOf(std::u16string_view(wide)), row.count);
    }
}

}  // namespace
