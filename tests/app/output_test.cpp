// The record forms beside the listing: the file's field in each, the tab-separated record.
#include "output.hpp"
#include "xmllex/tsv_record.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

TEST(FileField, FollowsTheFormsRuleForText) {
    const struct {
        const char* name;
        Format format;
        std::string fileName;
        // The JSON field brings its own quotes, the TSV field has none. A lone \xe9 is not UTF-8:
        // JSON gets U+FFFD (ef bf bd) in its place, TSV keeps the byte.
        std::string field;
    } rows[] = {
        {"plain in JSON", Format::Json, "a.xml", R"("a.xml")"},
        {"quote, backslash and control in JSON", Format::Json, "a\"b\\c\nd", R"("a\"b\\c\nd")"},
        {"UTF-8 in JSON", Format::Json, "caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"not UTF-8 in JSON", Format::Json, "caf\xe9", "\"caf\xef\xbf\xbd\""},
        {"plain in TSV", Format::Tsv, "a b.xml", "a b.xml"},
        {"escapes in TSV", Format::Tsv, "a\tb\\c\nd\re", R"(a\tb\\c\nd\re)"},
        {"other bytes in TSV as they are", Format::Tsv, "caf\xe9\x01", "caf\xe9\x01"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fileField(row.format, row.fileName), row.field);
    }
}

TEST(TsvRecord, EscapesOnlyItsFourBytes) {
    std::stringbuf out;
    xmllex::LexemeView<char> lexeme;
    lexeme.type = xmllex::LexemeType::AttributeValue;
    // Eight bytes: backslash, t, tab, CR, LF, NUL, quote and 7f; the count keeps those from the
    // NUL on. The leading backslash is doubled in the record, which tells it and its t from an
    // escaped tab.
    const std::string text("\\t\t\r\n\0\"\x7f", 8);
    lexeme.text = text;
    lexeme.position = 2147483646;
    lexeme.lineNumber = 7;
    lexeme.symbolNumber = 1;
    lexeme.start = 0;
    ASSERT_TRUE(xmllex::writeTsvRecord(out, lexeme));
    // The NUL is added apart because a literal appended as a C string would end at it.
    EXPECT_EQ(out.str(), "attribute value\t2147483646\t7\t1\t0\t\\\\t\\t\\r\\n" +
                             std::string(1, '\0') + "\"\x7f\n");
}

TEST(Counts, ShowOnlyTheKindsAsked) {
    RecordForm form;
    // One bit for each kind, at the place of its enum value.
    form.kinds = 1U << static_cast<unsigned>(xmllex::LexemeType::OpenTag) |
                 1U << static_cast<unsigned>(xmllex::LexemeType::None);
    KindCount counts;
    // Each byte is the kind of one record: 1 three times and 0 once give open tag 3, none 1, total
    // 4.
    const char records[] = {1, 1, 0, 1};
    counts.add(records, sizeof records);
    EXPECT_EQ(countsText(form, counts, false), "3\topen tag\n1\tnone\n4\ttotal\n");
    form.format = Format::Json;
    form.named = true;
    form.file = R"("a.xml")";
    EXPECT_EQ(countsText(form, counts, false),
              R"({"file":"a.xml","counts":{"open tag":3,"none":1},"total":4})"
              "\n");
    EXPECT_EQ(countsText(form, counts, true),
              R"({"totals":true,"counts":{"open tag":3,"none":1},"total":4})"
              "\n");
    // The file field changes with the format, since it goes into the counts as it stands: quoted
    // for JSON, bare for TSV.
    form.format = Format::Tsv;
    form.file = "a.xml";
    EXPECT_EQ(countsText(form, counts, false),
              "a.xml\topen tag\t3\na.xml\tnone\t1\na.xml\ttotal\t4\n");
    // The totals leave out form.file though it is still set: the first field is empty and "all "
    // precedes each name.
    EXPECT_EQ(countsText(form, counts, true), "\tall open tag\t3\n\tall none\t1\n\tall total\t4\n");
}

}  // namespace
