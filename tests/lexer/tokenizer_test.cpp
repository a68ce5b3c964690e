// The tokenizer, case by case: each row is a document as the reader delivers it (ending in
// a line feed) and the records it must give.
#include "xmllex/characters.hpp"
#include "xmllex/lexeme_list.hpp"
#include "xmllex/lexer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace xmllex {

// This stands in xmllex so that argument-dependent lookup finds it when std::vector's own ==
// compares elements inside EXPECT_EQ; in the unnamed namespace below it would not be seen there. A
// record equals another only if the three numbers agree too, so rows that leave them unchecked
// need zeros on both sides.
bool operator==(const Lexeme& a, const Lexeme& b) {
    return a.type == b.type && a.text == b.text && a.position == b.position &&
           a.lineNumber == b.lineNumber && a.symbolNumber == b.symbolNumber;
}

// A failing row prints both lists in the program's own listing form.
void PrintTo(const Lexeme& lexeme, std::ostream* out) { *out << "\n" << &lexeme; }

}  // namespace xmllex

namespace {

using xmllex::Lexeme;
using xmllex::LexemeType;
using T = LexemeType;

// One case of the table: the input and the whole list of records expected from it, in order.
struct Row {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must not repeat within one instantiation.
    std::string name;
    std::u16string input;
    std::vector<Lexeme> expected;
    // When false, the numbers of the actual records are set to zero before comparing, so the
    // expected ones must be zero as well, as rec() makes them. A row that gives real numbers but
    // leaves this out fails.
    bool located = false;  // whether the records' positions, lines and columns are checked
};

// Written after a row's records whose numbers are checked.
constexpr bool located = true;

// GoogleTest prints the parameter of a failing test through this, so the message carries the row's
// name instead of a dump of the struct.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// A record whose numbers are not checked.
Lexeme rec(LexemeType type, std::u16string text) { return {type, std::move(text), 0, 0, 0}; }

// Runs the tokenizer on a fresh list and returns the records by value, so that the tests have no
// pointers to free and can compare whole vectors.
std::vector<Lexeme> tokenize(const std::u16string& input) {
    std::vector<Lexeme*> pLexemes;
    xmllex::splitIntoLexemes(pLexemes, input);
    std::vector<Lexeme> lexemes;
    lexemes.reserve(pLexemes.size());
    for (const Lexeme* pLexeme : pLexemes) {
        lexemes.push_back(*pLexeme);
    }
    // The copies above must come first: after this call the pointers in the list no longer point
    // at live records.
    xmllex::deleteLexemes(pLexemes);
    return lexemes;
}

// The fixture has no state of its own. Each INSTANTIATE_TEST_SUITE_P below feeds its rows to the
// one test body, so a new case is a new row, not a new test.
class Tokenizer : public testing::TestWithParam<Row> {};

TEST_P(Tokenizer, GivesTheRecords) {
    const Row& row = GetParam();
    std::vector<Lexeme> actual = tokenize(row.input);
    // Clears the three numbers of each actual record to match the zeros in the expected ones. Type
    // and text are still compared in full.
    if (!row.located) {
        for (Lexeme& lexeme : actual) {
            lexeme.position = lexeme.lineNumber = lexeme.symbolNumber = 0;
        }
    }
    // Vector equality compares the sizes and then the elements in order, so a missing, extra or
    // misplaced record fails the row just as a wrong text does.
    EXPECT_EQ(actual, row.expected);
}

// Names each test after its row in place of an index, as in
// Documents/Tokenizer.GivesTheRecords/SelfClosingTag.
std::string rowName(const testing::TestParamInfo<Row>& info) { return info.param.name; }

// A position is the index of the character that completes the record, not of its first one. In the
// first row "item" completes at 15, the 'n' of the next name, since the blank at 14 alone does not
// complete it. Lines count from 0. A column on the first line equals the index; on later lines it
// is the distance from the line feed before: that one is at 6, so 15 gives 9. Anything but a blank
// between a value's closing quote and the '>' adds an empty None record, as in '/>' and '?>'. Text
// with no tag after it gives no record.
INSTANTIATE_TEST_SUITE_P(
    Documents, Tokenizer,
    testing::Values(
        Row{"ElementsWithAttributes",
            u"<root>\n  <item name='x' id='7'>text here</item>\n</root>\n\n",
            {{T::OpenTag, u"root", 5, 0, 5},
             {T::OpenTag, u"item", 15, 1, 9},
             {T::AttributeName, u"name", 19, 1, 13},
             {T::AttributeValue, u"x", 22, 1, 16},
             {T::None, u"", 24, 1, 18},
             {T::AttributeName, u"id", 26, 1, 20},
             {T::AttributeValue, u"7", 29, 1, 23},
             {T::InnerText, u"text here", 40, 1, 34},
             {T::CloseTag, u"item", 46, 1, 40},
             {T::CloseTag, u"root", 54, 2, 7}},
            located},
        Row{"XmlDeclaration",
            u"<?xml version='1.0'?>\n",
            {rec(T::OpenTag, u"xml"), rec(T::AttributeName, u"version"),
             rec(T::AttributeValue, u"1.0"), rec(T::None, u"")}},
        Row{"BlanksBetweenTags",
            u"<a><b>  </b></a>\n",
            {rec(T::OpenTag, u"a"), rec(T::OpenTag, u"b"), rec(T::CloseTag, u"b"),
             rec(T::CloseTag, u"a")}},
        Row{"SelfClosingTag", u"<br/>\n", {{T::OpenTag, u"br", 4, 0, 4}}, located},
        Row{"SelfClosingTagWithAttribute",
            u"<a x=\"1\"/>\n",
            {rec(T::OpenTag, u"a"), rec(T::AttributeName, u"x"), rec(T::AttributeValue, u"1"),
             rec(T::None, u"")}},
        Row{"Comment",
            u"<!-- note -->\n",
            {rec(T::OpenTag, u"--"), rec(T::AttributeName, u"note"), rec(T::AttributeName, u"--")}},
        Row{"TextOverTwoLines",
            u"<a>hello\nworld</a>\n",
            {{T::OpenTag, u"a", 2, 0, 2},
             {T::InnerText, u"helloworld", 14, 1, 6},
             {T::CloseTag, u"a", 17, 1, 9}},
            located},
        Row{"TextKeepsItsBlanks",
            u"<a>\n  hi there \n</a>\n",
            {rec(T::OpenTag, u"a"), rec(T::InnerText, u"  hi there "), rec(T::CloseTag, u"a")}},
        Row{"LineFeedInsideTag",
            u"<a\n  x='1'>t</a>\n",
            {{T::OpenTag, u"a", 5, 1, 3},
             {T::AttributeName, u"x", 6, 1, 4},
             {T::AttributeValue, u"1", 9, 1, 7},
             {T::InnerText, u"t", 12, 1, 10},
             {T::CloseTag, u"a", 15, 1, 13}},
            located},
        Row{"TabSeparatesAttributes",
            u"<a\tx='1'>\n",
            {rec(T::OpenTag, u"a"), rec(T::AttributeName, u"x"), rec(T::AttributeValue, u"1")}},
        Row{"RunsOfSpacesAndTabsAreCounted",
            u"<a \t x=\t\"1\" \t >  \t<b/>\n",
            {{T::OpenTag, u"a", 5, 0, 5},
             {T::AttributeName, u"x", 6, 0, 6},
             {T::AttributeValue, u"1", 10, 0, 10},
             {T::OpenTag, u"b", 21, 0, 21}},
            located},
        Row{"UnclosedTextAtEnd", u"<a>text\n", {rec(T::OpenTag, u"a")}},
        Row{"NothingButBlanks", u" \t\n \n\n", {}}),
    rowName);

// Before any tag, a name becomes a record, of type None, only when a blank and then another
// significant character follow it. In "ab cd<a>" the 'c' at 3 completes "ab", while "cd" runs
// straight into '<' and is dropped. A lone '>' at the very start still gives an empty None record
// at index 0.
INSTANTIATE_TEST_SUITE_P(
    BeforeTheFirstTag, Tokenizer,
    testing::Values(Row{"NamesLostAtTag", u"abc<a>\n", {rec(T::OpenTag, u"a")}},
                    Row{"NamesWithoutTag", u"abc\n", {}},
                    Row{"BlankCompletesName",
                        u"ab cd<a>\n",
                        {{T::None, u"ab", 3, 0, 3}, {T::OpenTag, u"a", 7, 0, 7}},
                        located},
                    // the first two characters never start an attribute name
                    Row{"NameAfterLeadingLineFeed", u"\na<b>\n", {rec(T::OpenTag, u"b")}},
                    Row{"NoSignificantCharacterBefore",
                        u"><b>\n",
                        {{T::None, u"", 0, 0, 0}, {T::OpenTag, u"b", 3, 0, 3}},
                        located}),
    rowName);

// A character that is neither a name symbol nor a blank is dropped without splitting the name, so
// "a#b/c" gives "abc", and a carriage return or form feed inside a name vanishes the same way.
// Only a blank separates names. The UTF-8 row holds each byte as a 16-bit character of its own,
// 0xC3 and 0xA9, both in the range 0x80 to 0xFF that counts as name symbols.
INSTANTIATE_TEST_SUITE_P(
    NamesAndBlanks, Tokenizer,
    testing::Values(
        // '< a': the name right after '<' is the tag's own, blank or not
        Row{"BlankAfterOpenBracket", u"< a>\n", {rec(T::OpenTag, u"a")}},
        // '</ a': after the slash the name counts as following a blank
        Row{"BlankAfterCloseSlash",
            u"</ a>\n",
            {{T::CloseTag, u"", 3, 0, 3}, {T::AttributeName, u"a", 4, 0, 4}},
            located},
        // '< /a>': the slash is the next significant character, not the next character
        Row{"BlankBeforeCloseSlash", u"< /a>\n", {rec(T::CloseTag, u"a")}},
        Row{"CarriageReturnIsNoBlank", u"<a\rb>\n", {rec(T::OpenTag, u"ab")}},
        Row{"FormFeedIsNoBlank", u"<a\fb>\n", {rec(T::OpenTag, u"ab")}},
        Row{"OtherSymbolsSkippedInNames", u"<a#b/c>\n", {rec(T::OpenTag, u"abc")}},
        Row{"ColonStaysInName", u"<xs:element>\n", {rec(T::OpenTag, u"xs:element")}},
        Row{"Utf8BytesStayInName", u"<caf\u00C3\u00A9>\n", {rec(T::OpenTag, u"caf\u00C3\u00A9")}},
        Row{"Latin1ByteStaysInName",
            u"<caf\u00E9 \u00E0='1'>\n",
            {rec(T::OpenTag, u"caf\u00E9"), rec(T::AttributeName, u"\u00E0"),
             rec(T::AttributeValue, u"1")}},
        Row{"CyrillicName", u"<\u0416\u0451\u0401>\n", {rec(T::OpenTag, u"\u0416\u0451\u0401")}},
        Row{"CharacterAboveCyrillicIsSkipped", u"<a\u0452b>\n", {rec(T::OpenTag, u"ab")}}),
    rowName);

// A '>' inside an open value ends it: "1>2" gives the value "1", and what follows, quote included,
// becomes inner text up to the next '>'. If the character before that '>' is a quote, the value is
// lost instead, though the text after it is still read. A line feed inside a value is left out, so
// "1" and "2" on two lines join to "12". A quote that does not follow '=' costs the whole tag: not
// even its OpenTag record is expected.
INSTANTIATE_TEST_SUITE_P(
    AttributeValues, Tokenizer,
    testing::Values(
        Row{"BlanksAroundEquals",
            u"<a x = '1'>\n",
            {rec(T::OpenTag, u"a"), rec(T::AttributeName, u"x"), rec(T::AttributeValue, u"1")}},
        Row{"ApostropheInsideDoubleQuotes",
            u"<a x=\"it's\">y</a>\n",
            {{T::OpenTag, u"a", 3, 0, 3},
             {T::AttributeName, u"x", 4, 0, 4},
             {T::AttributeValue, u"it's", 10, 0, 10},
             {T::InnerText, u"y", 13, 0, 13},
             {T::CloseTag, u"a", 16, 0, 16}},
            located},
        // a value that starts with the other quote meets it as a quote, not inside a run
        Row{"ValuesThatAreTheOtherQuote",
            u"<a x=\"'\" y='\"'>\n",
            {{T::OpenTag, u"a", 3, 0, 3},
             {T::AttributeName, u"x", 4, 0, 4},
             {T::AttributeValue, u"'", 7, 0, 7},
             {T::None, u"", 9, 0, 9},
             {T::AttributeName, u"y", 10, 0, 10},
             {T::AttributeValue, u"\"", 13, 0, 13}},
            located},
        Row{"DoubleQuotesInsideApostrophes",
            u"<a x='say \"hi\"'>\n",
            {rec(T::OpenTag, u"a"), rec(T::AttributeName, u"x"),
             rec(T::AttributeValue, u"say \"hi\"")}},
        // '<a x="it'>': the value has not closed, and '>' after a quote completes nothing
        Row{"ValueEndingInOtherQuote",
            u"<a x=\"it'>t</a>\n",
            {rec(T::OpenTag, u"a"), rec(T::AttributeName, u"x"), rec(T::InnerText, u"t"),
             rec(T::CloseTag, u"a")}},
        Row{"GreaterThanInsideValue",
            u"<a x=\"1>2\">\n",
            {rec(T::OpenTag, u"a"), rec(T::AttributeName, u"x"), rec(T::AttributeValue, u"1"),
             rec(T::InnerText, u"2\"")}},
        Row{"ValueOverTwoLines",
            u"<a x='1\n2'>\n",
            {rec(T::OpenTag, u"a"), rec(T::AttributeName, u"x"), rec(T::AttributeValue, u"12")}},
        Row{"UnquotedValue",
            u"<a x=1>\n",
            {rec(T::OpenTag, u"a"), rec(T::AttributeName, u"x"), rec(T::None, u"1")}},
        Row{"EmptyValue",
            u"<a x=''>\n",
            {rec(T::OpenTag, u"a"), rec(T::AttributeName, u"x"), rec(T::AttributeValue, u"")}},
        Row{"EqualsWithoutValue",
            u"<a x=>\n",
            {rec(T::OpenTag, u"a"), rec(T::AttributeName, u"x"), rec(T::None, u"")}},
        Row{"QuoteNotAfterEquals", u"<a 'x'>\n", {}}),
    rowName);

// A '>' in text ends one record and starts the next, and itself belongs to neither. Unlike a
// value, text that ends in a quote before '>' is kept: in the second row the '>' at 11 completes
// it. The last row gives its lengths, 13 and 5, because a u16string made from the bare literal
// would stop at the NUL; whoever edits those literals must recount them.
INSTANTIATE_TEST_SUITE_P(
    InnerText, Tokenizer,
    testing::Values(Row{"GreaterThanSplitsText",
                        u"<a>x > y</a>\n",
                        {rec(T::OpenTag, u"a"), rec(T::InnerText, u"x "), rec(T::InnerText, u" y"),
                         rec(T::CloseTag, u"a")}},
                    Row{"TextEndingInQuoteBeforeGreaterThan",
                        u"<a>say \"hi\"> more</a>\n",
                        {{T::OpenTag, u"a", 2, 0, 2},
                         {T::InnerText, u"say \"hi\"", 11, 0, 11},
                         {T::InnerText, u" more", 17, 0, 17},
                         {T::CloseTag, u"a", 20, 0, 20}},
                        located},
                    Row{"QuotesAndEqualsInText",
                        u"<a>it's x=\"y\"</a>\n",
                        {rec(T::OpenTag, u"a"), rec(T::InnerText, u"it's x=\"y\""),
                         rec(T::CloseTag, u"a")}},
                    Row{"TextAfterCloseTag",
                        u"<a></a>tail<b>\n",
                        {rec(T::OpenTag, u"a"), rec(T::CloseTag, u"a"), rec(T::InnerText, u"tail"),
                         rec(T::OpenTag, u"b")}},
                    Row{"TextKeepsCarriageReturnsAndNul",
                        std::u16string(u"<a>x\ry\0z</a>\n", 13),
                        {rec(T::OpenTag, u"a"), rec(T::InnerText, std::u16string(u"x\ry\0z", 5)),
                         rec(T::CloseTag, u"a")}}),
    rowName);

// The fast path takes a run of text or of a value sixteen characters at a time, then the
// rest one by one: runs of 15 to 33 characters, ending at each character that ends them.
std::vector<Row> runsAtBlockEdges() {
    std::vector<Row> rows;
    // One below, exactly at and one above one block and two blocks of sixteen.
    for (const std::size_t n : {15, 16, 17, 31, 32, 33}) {
        std::u16string run;
        for (std::size_t k = 0; k < n; ++k) {
            // Letters only, so nothing inside the run can end it early. The cycle of 26 does not
            // divide evenly into blocks of 16, so a block skipped, repeated or shifted changes the
            // text: index 0 holds 'a' and index 16 holds 'q'.
            run.push_back(static_cast<char16_t>(u'a' + k % 26));
        }
        // The numbers are 32-bit, and brace initialization refuses a narrowing conversion from
        // size_t without a cast.
        const auto at = [](std::size_t index) { return static_cast<std::int32_t>(index); };
        const struct {
            const char* ending;
            std::u16string input;
            std::vector<Lexeme> expected;
        } cases[] = {
            // inner text from index 3 on
            {"TextToLineFeed",
             u"<a>" + run + u"\n</a>\n",
             {{T::OpenTag, u"a", 2, 0, 2},
              {T::InnerText, run, at(n + 4), 1, 1},
              {T::CloseTag, u"a", at(n + 7), 1, 4}}},
            {"TextToOpenBracket",
             u"<a>" + run + u"</a>\n",
             {{T::OpenTag, u"a", 2, 0, 2},
              {T::InnerText, run, at(n + 3), 0, at(n + 3)},
              {T::CloseTag, u"a", at(n + 6), 0, at(n + 6)}}},
            {"TextToCloseBracket",
             u"<a>" + run + u">\n",
             {{T::OpenTag, u"a", 2, 0, 2}, {T::InnerText, run, at(n + 3), 0, at(n + 3)}}},
            // a value from index 6 on
            {"ValueToLineFeed",
             u"<a x='" + run + u"\n'>\n",
             {{T::OpenTag, u"a", 3, 0, 3},
              {T::AttributeName, u"x", 4, 0, 4},
              {T::AttributeValue, run, at(n + 7), 1, 1}}},
            {"ValueToOpenBracket",
             u"<a x='" + run + u"<b>\n",
             {{T::OpenTag, u"a", 3, 0, 3},
              {T::AttributeName, u"x", 4, 0, 4},
              {T::OpenTag, u"b", at(n + 8), 0, at(n + 8)}}},
            {"ValueToCloseBracket",
             u"<a x='" + run + u">\n",
             {{T::OpenTag, u"a", 3, 0, 3},
              {T::AttributeName, u"x", 4, 0, 4},
              {T::AttributeValue, run, at(n + 6), 0, at(n + 6)}}},
            {"ValueToClosingQuote",
             u"<a x='" + run + u"'>\n",
             {{T::OpenTag, u"a", 3, 0, 3},
              {T::AttributeName, u"x", 4, 0, 4},
              {T::AttributeValue, run, at(n + 6), 0, at(n + 6)}}},
        };
        for (const auto& c : cases) {
            // The length in the name, as in TextToLineFeedOf15, keeps the names of the different
            // lengths apart. The inner parentheses make a std::string first, since two plain
            // character pointers cannot be added.
            rows.push_back(
                Row{c.ending + ("Of" + std::to_string(n)), c.input, c.expected, located});
        }
    }
    return rows;
}

// ValuesIn keeps its own copy of the rows, so the temporary vector may go.
INSTANTIATE_TEST_SUITE_P(RunsAtBlockEdges, Tokenizer, testing::ValuesIn(runsAtBlockEdges()),
                         rowName);

// A second call must add after the records of the first, neither clearing nor overwriting them.
// The size is asserted before the elements are read, as indexing a shorter list would be
// undefined.
TEST(TokenizerList, AppendsToWhatTheListHolds) {
    std::vector<Lexeme*> pLexemes;
    xmllex::splitIntoLexemes(pLexemes, u"<a>\n");
    xmllex::splitIntoLexemes(pLexemes, u"<b>\n");
    ASSERT_EQ(pLexemes.size(), 2U);
    EXPECT_EQ(pLexemes[0]->text, u"a");
    EXPECT_EQ(pLexemes[1]->text, u"b");
    xmllex::deleteLexemes(pLexemes);
}

TEST(AddLexeme, ResetsTheLexemeButNotItsCounters) {
    std::vector<Lexeme*> pLexemes;
    Lexeme lex{T::AttributeName, u"id", 26, 1, 20};
    xmllex::addLexeme(pLexemes, lex);
    ASSERT_EQ(pLexemes.size(), 1U);
    // The test takes over the list's only record here, so deleteLexemes must not also be called on
    // this list, or the record would be freed twice.
    const std::unique_ptr<Lexeme> pCopy(pLexemes[0]);
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(*pCopy, (Lexeme{T::AttributeName, u"id", 26, 1, 20}));
    EXPECT_EQ(lex, (Lexeme{T::None, u"", 0, 1, 20}));
}

struct CharacterRow {
    char16_t c;
    bool isName;
    bool isSpace;
};

TEST(CharacterClasses, AtTheirBoundaries) {
    // Each range is tested at its two ends and just outside them: 0x40F and 0x450 are out while
    // 0x410 and 0x44F are in. The letters 0x401 and 0x451 lie apart from that range and count
    // singly. The line feed is a space symbol here, though the table's LineBlank class leaves it
    // out, and the carriage return is in neither class, which is why it vanishes from names.
    const CharacterRow rows[] = {
        {u'\0', false, false},  {u'\t', false, true},   {u'\n', false, true},
        {u'\v', false, false},  {u'\f', false, false},  {u'\r', false, false},
        {u' ', false, true},    {u',', false, false},   {u'-', true, false},
        {u'.', true, false},    {u'/', false, false},   {u'0', true, false},
        {u'9', true, false},    {u':', true, false},    {u';', false, false},
        {u'=', false, false},   {u'@', false, false},   {u'A', true, false},
        {u'Z', true, false},    {u'[', false, false},   {u'_', true, false},
        {u'`', false, false},   {u'a', true, false},    {u'z', true, false},
        {u'{', false, false},   {0x7F, false, false},   {0x80, true, false},
        {0xA0, true, false},    {0xFF, true, false},    {0x100, false, false},
        {0x400, false, false},  {0x401, true, false},   {0x402, false, false},
        {0x40F, false, false},  {0x410, true, false},   {0x44F, true, false},
        {0x450, false, false},  {0x451, true, false},   {0x452, false, false},
        {0x3000, false, false}, {0xFFFF, false, false},
    };
    for (const CharacterRow& row : rows) {
        // Both checks look alike for every row, so the trace tells which character failed, by its
        // numeric code since many of them do not print.
        SCOPED_TRACE(testing::Message() << "code " << static_cast<int>(row.c));
        EXPECT_EQ(xmllex::isNameSymbol(row.c), row.isName);
        EXPECT_EQ(xmllex::isSpaceSymbol(row.c), row.isSpace);
    }
}

}  // namespace
