// The listing form of one record, byte for byte.
#include "expected_record.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/listing.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

using xmllex::Lexeme;
using xmllex::LexemeType;

// The record's listing form with the empty line after it, as the program lists it.
std::string listing(const Lexeme& lexeme) {
    // The operator takes a pointer to the record and leaves out the last line feed, which is added
    // here because record() includes it in the expected text.
    std::ostringstream out;
    out << &lexeme << '\n';
    return out.str();
}

// One row serves both tests below, so `expected` has to hold for the 16-bit record and for the
// byte record. The text is 16-bit, and a NUL inside it needs the constructor that takes a length.
struct ListingRow {
    const char* name;
    Lexeme lexeme;
    std::string expected;
};

void PrintTo(const ListingRow& row, std::ostream* out) { *out << row.name; }

// Each test of this suite runs once for each row, so a new row checks both writers.
class Listing : public testing::TestWithParam<ListingRow> {};

TEST_P(Listing, WritesSixLines) { EXPECT_EQ(listing(GetParam().lexeme), GetParam().expected); }

// The records whose text is bytes, which the program's record writer takes too.
class ByteListing : public Listing {};

// The program's record writer, on the same record with its text as bytes, writes the same.
TEST_P(ByteListing, ByteRecordIsTheSame) {
    const Lexeme& lexeme = GetParam().lexeme;
    const std::string bytes(lexeme.text.begin(), lexeme.text.end());
    std::stringbuf out;
    // an empty text from the tokenizer may point nowhere at all
    const std::string_view text = bytes.empty() ? std::string_view() : std::string_view(bytes);
    EXPECT_TRUE(xmllex::writeListingRecord(
        out, {lexeme.type, text, lexeme.position, lexeme.lineNumber, lexeme.symbolNumber, 0}));
    EXPECT_EQ(out.str(), GetParam().expected);
}

const std::vector<ListingRow> byteRows = {
    ListingRow{
        "OpenTag", {LexemeType::OpenTag, u"root", 5, 0, 5}, record("root", "open tag", 5, 0, 5)},
    ListingRow{"EmptyNone", {}, record("", "none", 0, 0, 0)},
    ListingRow{
        "CloseTag", {LexemeType::CloseTag, u"a", 0, 0, 0}, record("a", "close tag", 0, 0, 0)},
    ListingRow{"AttributeName",
               {LexemeType::AttributeName, u"id", 0, 0, 0},
               record("id", "attribute name", 0, 0, 0)},
    ListingRow{"AttributeValue",
               {LexemeType::AttributeValue, u"7", 0, 0, 0},
               record("7", "attribute value", 0, 0, 0)},
    ListingRow{"InnerText",
               {LexemeType::InnerText, u" two words ", 0, 0, 0},
               record(" two words ", "inner text", 0, 0, 0)},
    ListingRow{"UnknownKindHasNoLabel",
               {static_cast<LexemeType>(6), u"x", 0, 0, 0},
               record("x", "", 0, 0, 0)},
    ListingRow{"NegativeKindHasNoLabel",
               {static_cast<LexemeType>(-1), u"x", 0, 0, 0},
               record("x", "", 0, 0, 0)},
    ListingRow{"ExtremeNumbers",
               {LexemeType::None, u"", INT32_MAX, INT32_MIN, -1},
               record("", "none", INT32_MAX, INT32_MIN, -1)},
    ListingRow{"TextEndsAtNul",
               {LexemeType::InnerText, std::u16string(u"ab\0cd", 5), 0, 0, 0},
               record("ab", "inner text", 0, 0, 0)},
    // a NUL in either half of a block of eight
    ListingRow{"TextEndsAtNulInTheFirstHalfOfABlock",
               {LexemeType::InnerText, std::u16string(u"a\0bcdefghijk", 12), 0, 0, 0},
               record("a", "inner text", 0, 0, 0)},
    ListingRow{"TextEndsAtNulInTheSecondHalfOfABlock",
               {LexemeType::InnerText, std::u16string(u"abcdef\0ghijk", 12), 0, 0, 0},
               record("abcdef", "inner text", 0, 0, 0)},
    ListingRow{"CarriageReturnAndTabPassThrough",
               {LexemeType::InnerText, u"a\rb\tc", 0, 0, 0},
               record("a\rb\tc", "inner text", 0, 0, 0)},
};

// Texts with characters above 255, which only the list of records holds.
const std::vector<ListingRow> wideRows = {
    ListingRow{"TextEndsAtNulInItsSecondBlock",
               {LexemeType::InnerText, std::u16string(u"abcdefghijklm\0\u8000", 15), 0, 0, 0},
               record("abcdefghijklm", "inner text", 0, 0, 0)},
    ListingRow{"CharacterAbove255IsQuestionMark",
               {LexemeType::OpenTag, u"\u0416x\u20AC", 0, 0, 0},
               record("?x?", "open tag", 0, 0, 0)},
};

std::vector<ListingRow> allRows() {
    std::vector<ListingRow> rows = byteRows;
    rows.insert(rows.end(), wideRows.begin(), wideRows.end());
    return rows;
}

std::string rowName(const testing::TestParamInfo<ListingRow>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Records, Listing, testing::ValuesIn(allRows()), rowName);
INSTANTIATE_TEST_SUITE_P(Records, ByteListing, testing::ValuesIn(byteRows), rowName);

// The program's records carry 64-bit numbers, each written whole.
TEST(ListingNumbers, PastThirtyTwoBits) {
    // A number cut to 32 bits would give a different line: 2^32 + 7, for example, would be listed
    // as 7.
    const struct {
        std::int64_t position, line, column;
    } rows[] = {
        {std::int64_t{1} << 31, 0, std::int64_t{1} << 31},
        {(std::int64_t{1} << 32) + 7, (std::int64_t{1} << 31) + 1, 1},
        {INT64_MAX, INT64_MAX - 1, INT64_MIN},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        std::stringbuf out;
        EXPECT_TRUE(xmllex::writeListingRecord(
            out, {LexemeType::OpenTag, "a", row.position, row.line, row.column, 0}));
        EXPECT_EQ(out.str(), record("a", "open tag", row.position, row.line, row.column));
    }
}

TEST(ListingBytes, EachCharacterUpTo255IsOneByte) {
    Lexeme lexeme{LexemeType::InnerText, u"", 0, 0, 0};
    std::string bytes;
    // Starts at 1 because a NUL would end the listed text. The top value, 255, must come out as
    // the byte 0xFF and not as a question mark.
    for (int code = 1; code <= 255; ++code) {
        lexeme.text.push_back(static_cast<char16_t>(code));
        bytes.push_back(static_cast<char>(code));
    }
    EXPECT_EQ(listing(lexeme), record(bytes, "inner text", 0, 0, 0));
}

TEST(ListingBytes, LongTextIsWrittenWhole) {
    // All plain characters, so the listed text has to be exactly as long as the record's, however
    // the writer splits it.
    const Lexeme lexeme{LexemeType::InnerText, std::u16string(100000, u'x'), 0, 0, 0};
    EXPECT_EQ(listing(lexeme), record(std::string(100000, 'x'), "inner text", 0, 0, 0));
}

TEST(ListingStream, IsReturnedForChaining) {
    std::ostringstream out;
    const Lexeme lexeme;
    // Held as a reference so that its address can be compared with that of `out`: the operator
    // must return the very stream it was given.
    std::ostream& returned = out << &lexeme;
    EXPECT_EQ(&returned, &out);
    // The line feed written here completes the empty line that record() expects, and "after"
    // follows it directly.
    returned << "\nafter";
    EXPECT_EQ(out.str(), record("", "none", 0, 0, 0) + "after");
}

// Nothing goes into the stream's buffer when there is no record, or when the stream has
// failed already: the operator writes to the buffer directly, past the stream's own checks.
TEST(ListingStream, WritesNothing) {
    const Lexeme lexeme{LexemeType::OpenTag, u"a", 2, 0, 2};
    // The null row keeps a good stream and the other two a real record, so each row has just one
    // reason to write nothing.
    const struct {
        const char* name;
        const Lexeme* pLexeme;
        std::ios_base::iostate state;
    } rows[] = {
        {"null record", nullptr, std::ios_base::goodbit},
        {"failed stream", &lexeme, std::ios_base::failbit},
        {"bad stream", &lexeme, std::ios_base::badbit},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        std::ostringstream out;
        // Set before the write. A new stream has no exceptions switched on, so setting failbit or
        // badbit does not throw, and goodbit changes nothing.
        out.setstate(row.state);
        out << row.pLexeme;
        // Looks at the buffer's content and not at the stream's state, as a write past the
        // stream's checks would show only there.
        EXPECT_EQ(out.str(), "");
    }
}

}  // namespace
