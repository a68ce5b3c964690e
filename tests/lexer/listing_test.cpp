// The listing form of one record, byte for byte.
#include "xmllex/lexer.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>

namespace {

using xmllex::Lexeme;
using xmllex::LexemeType;

const std::string separator(47, '_');

std::string listing(const Lexeme& lexeme) {
    std::ostringstream out;
    out << &lexeme;
    return out.str();
}

std::string expectedListing(const std::string& text, const std::string& label,
                            const std::string& numbers) {
    return separator + "\nText: " + text + "\nType: " + label + "\n" + numbers;
}

struct ListingRow {
    const char* name;
    Lexeme lexeme;
    std::string expected;
};

void PrintTo(const ListingRow& row, std::ostream* out) { *out << row.name; }

class Listing : public testing::TestWithParam<ListingRow> {};

TEST_P(Listing, WritesSixLines) { EXPECT_EQ(listing(GetParam().lexeme), GetParam().expected); }

const std::string zeros = "Position: 0\nLine number: 0\nSymbol number: 0\n";

INSTANTIATE_TEST_SUITE_P(
    Records, Listing,
    testing::Values(
        ListingRow{
            "OpenTag",
            {LexemeType::OpenTag, u"root", 5, 0, 5},
            expectedListing("root", "open tag", "Position: 5\nLine number: 0\nSymbol number: 5\n")},
        ListingRow{"EmptyNone", {}, expectedListing("", "none", zeros)},
        ListingRow{"CloseTag",
                   {LexemeType::CloseTag, u"a", 0, 0, 0},
                   expectedListing("a", "close tag", zeros)},
        ListingRow{"AttributeName",
                   {LexemeType::AttributeName, u"id", 0, 0, 0},
                   expectedListing("id", "attribute name", zeros)},
        ListingRow{"AttributeValue",
                   {LexemeType::AttributeValue, u"7", 0, 0, 0},
                   expectedListing("7", "attribute value", zeros)},
        ListingRow{"InnerText",
                   {LexemeType::InnerText, u" two words ", 0, 0, 0},
                   expectedListing(" two words ", "inner text", zeros)},
        ListingRow{"UnknownKindHasNoLabel",
                   {static_cast<LexemeType>(6), u"x", 0, 0, 0},
                   expectedListing("x", "", zeros)},
        ListingRow{"NegativeKindHasNoLabel",
                   {static_cast<LexemeType>(-1), u"x", 0, 0, 0},
                   expectedListing("x", "", zeros)},
        ListingRow{"ExtremeNumbers",
                   {LexemeType::None, u"", INT32_MAX, INT32_MIN, -1},
                   expectedListing("", "none",
                                   "Position: 2147483647\nLine number: -2147483648\n"
                                   "Symbol number: -1\n")},
        ListingRow{"TextEndsAtNul",
                   {LexemeType::InnerText, std::u16string(u"ab\0cd", 5), 0, 0, 0},
                   expectedListing("ab", "inner text", zeros)},
        ListingRow{"TextEndsAtNulInItsSecondBlock",
                   {LexemeType::InnerText, std::u16string(u"abcdefghijklm\0\u8000", 15), 0, 0, 0},
                   expectedListing("abcdefghijklm", "inner text", zeros)},
        // a NUL in either half of a block of eight
        ListingRow{"TextEndsAtNulInTheFirstHalfOfABlock",
                   {LexemeType::InnerText, std::u16string(u"a\0bcdefghijk", 12), 0, 0, 0},
                   expectedListing("a", "inner text", zeros)},
        ListingRow{"TextEndsAtNulInTheSecondHalfOfABlock",
                   {LexemeType::InnerText, std::u16string(u"abcdef\0ghijk", 12), 0, 0, 0},
                   expectedListing("abcdef", "inner text", zeros)},
        ListingRow{"CarriageReturnAndTabPassThrough",
                   {LexemeType::InnerText, u"a\rb\tc", 0, 0, 0},
                   expectedListing("a\rb\tc", "inner text", zeros)},
        ListingRow{"CharacterAbove255IsQuestionMark",
                   {LexemeType::OpenTag, u"\u0416x\u20AC", 0, 0, 0},
                   expectedListing("?x?", "open tag", zeros)}),
    [](const testing::TestParamInfo<ListingRow>& info) { return info.param.name; });

TEST(ListingBytes, EachCharacterUpTo255IsOneByte) {
    Lexeme lexeme{LexemeType::InnerText, u"", 0, 0, 0};
    std::string bytes;
    for (int code = 1; code <= 255; ++code) {
        lexeme.text.push_back(static_cast<char16_t>(code));
        bytes.push_back(static_cast<char>(code));
    }
    EXPECT_EQ(listing(lexeme), expectedListing(bytes, "inner text", zeros));
}

TEST(ListingBytes, LongTextIsWrittenWhole) {
    const Lexeme lexeme{LexemeType::InnerText, std::u16string(100000, u'x'), 0, 0, 0};
    EXPECT_EQ(listing(lexeme), expectedListing(std::string(100000, 'x'), "inner text", zeros));
}

TEST(ListingStream, IsReturnedForChaining) {
    std::ostringstream out;
    const Lexeme lexeme;
    std::ostream& returned = out << &lexeme;
    EXPECT_EQ(&returned, &out);
    returned << "after";
    EXPECT_EQ(out.str(), expectedListing("", "none", zeros) + "after");
}

// Nothing goes into the stream's buffer when there is no record, or when the stream has
// failed already: the operator writes to the buffer directly, past the stream's own checks.
TEST(ListingStream, WritesNothing) {
    const Lexeme lexeme{LexemeType::OpenTag, u"a", 2, 0, 2};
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
        out.setstate(row.state);
        out << row.pLexeme;
        EXPECT_EQ(out.str(), "");
    }
}

}  // namespace
