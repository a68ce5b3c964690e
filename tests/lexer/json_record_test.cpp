// The JSON Lines form of one record, byte for byte.
#include "xmllex/json_record.hpp"
#include "xmllex/lexer.hpp"

#include "expected_record.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

using xmllex::LexemeType;
using xmllex::LexemeView;

// Runs the writer into a memory buffer and returns the bytes it produced, which the tests compare
// with a line built separately by line() and text(). The check on the writer's result is an
// EXPECT, so after a reported failure the bytes are still returned and the comparison shows how
// far the record got.
std::string json(const LexemeView<char>& lexeme) {
    std::stringbuf out;
    EXPECT_TRUE(xmllex::writeJsonRecord(out, lexeme));
    return out.str();
}

// The line a record of these numbers gives, with `fields` the text's field or fields.
std::string line(const std::string& kind, const std::string& fields, std::int64_t position = 5,
                 std::int64_t lineNumber = 0, std::int64_t column = 5, std::int64_t start = 1) {
    // The keys are joined in the fixed order kind, fields, position, line, column, start, and the
    // line feed belongs to the record. With the default numbers, line("none", text("")) is
    // {"kind":"none","text":"","position":5,"line":0,"column":5,"start":1} and a line feed.
    // Nothing is escaped here, so `fields` must already be valid JSON.
    return R"({"kind":")" + kind + R"(",)" + fields + R"(,"position":)" + std::to_string(position) +
           R"(,"line":)" + std::to_string(lineNumber) + R"(,"column":)" + std::to_string(column) +
           R"(,"start":)" + std::to_string(start) + "}\n";
}

// Puts quotes round `shown` without escaping it: the caller passes the text as it must look in the
// output, such as a backslash and an n for a line feed.
std::string text(const std::string& shown) { return R"("text":")" + shown + '"'; }

// The form for a text that is not UTF-8. The bytes field comes straight after the text field and
// holds two lowercase hexadecimal digits for every byte of the input, the readable ones included.
std::string text(const std::string& shown, const std::string& hex) {
    return text(shown) + R"(,"bytes":")" + hex + '"';
}

// U+FFFD in UTF-8: three bytes of output, however many input bytes the broken part had.
const std::string replacement = "\xEF\xBF\xBD";

// One record's input and the complete line expected for it. The text is a std::string so that it
// can hold a NUL; such rows give the length explicitly, since a string made from a bare literal
// would end at the NUL.
struct JsonRow {
    const char* name;
    // May lie outside the named kinds: the rows with 6 and -1 expect an empty label and an
    // otherwise ordinary record.
    LexemeType type;
    std::string text;
    std::string expected;  // the line
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in its messages
// instead of a dump of the row's contents.
void PrintTo(const JsonRow& row, std::ostream* out) { *out << row.name; }

class Json : public testing::TestWithParam<JsonRow> {};

// The four numbers are the same for every row and equal the defaults of line(), so a row spells
// out just its kind and its text fields. Changing them here means changing those defaults too.
TEST_P(Json, WritesOneLine) {
    const JsonRow& row = GetParam();
    EXPECT_EQ(json({row.type, row.text, 5, 0, 5, 1}), row.expected);
}

// The rows for broken text turn on how many bytes form one part. E2 82 is a good start of a
// three-byte character, so cut short by an x it gives one U+FFFD. In E0 80 80 the first 80 may not
// follow E0, so each of the three bytes stands alone and gives its own. Row names become test
// names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Records, Json,
    testing::Values(
        JsonRow{"OpenTag", LexemeType::OpenTag, "note", line("open tag", text("note"))},
        JsonRow{"EmptyNone", LexemeType::None, "", line("none", text(""))},
        JsonRow{"CloseTag", LexemeType::CloseTag, "a", line("close tag", text("a"))},
        JsonRow{"AttributeName", LexemeType::AttributeName, "id",
                line("attribute name", text("id"))},
        JsonRow{"AttributeValue", LexemeType::AttributeValue, "7",
                line("attribute value", text("7"))},
        JsonRow{"InnerText", LexemeType::InnerText, " two words ",
                line("inner text", text(" two words "))},
        JsonRow{"UnknownKindHasNoLabel", static_cast<LexemeType>(6), "x", line("", text("x"))},
        JsonRow{"NegativeKindHasNoLabel", static_cast<LexemeType>(-1), "x", line("", text("x"))},
        // what JSON requires escaped, and nothing else: '/' and DEL stay as they are
        JsonRow{"QuoteAndBackslash", LexemeType::AttributeValue, "say \"a\\b\"",
                line("attribute value", text("say \\\"a\\\\b\\\""))},
        JsonRow{"ShortEscapes", LexemeType::InnerText, "\b\f\n\r\t",
                line("inner text", text("\\b\\f\\n\\r\\t"))},
        JsonRow{"OtherControlCharacters", LexemeType::InnerText, std::string("\x01\x1f\x7f/", 4),
                line("inner text", text("\\u0001\\u001f\x7f/"))},
        // the listing cuts a text at its first NUL; here it is whole
        JsonRow{"NulKeepsWhatFollows", LexemeType::InnerText, std::string("ab\0cd", 5),
                line("inner text", text("ab\\u0000cd"))},
        JsonRow{"Utf8AsItIs", LexemeType::InnerText, "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
                line("inner text", text("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"))},
        JsonRow{
            "Utf8Extremes", LexemeType::InnerText,
            "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
            line("inner text", text("\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80"
                                    "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"))},
        // a run of two-byte characters, then one cut short or one with no second byte
        JsonRow{"TwoByteRun", LexemeType::InnerText, "\xD0\xBF\xD1\x80\xD0\xB8 \xC3\xBC\"",
                line("inner text", text("\xD0\xBF\xD1\x80\xD0\xB8 \xC3\xBC\\\""))},
        JsonRow{"TwoByteRunCutShort", LexemeType::InnerText, "\xD0\xBF\xD0",
                line("inner text", text("\xD0\xBF" + replacement, "d0bfd0"))},
        JsonRow{"LeadBeforeLead", LexemeType::InnerText, "\xD0\xD0\xBFx",
                line("inner text", text(replacement + "\xD0\xBFx", "d0d0bf78"))},
        // not UTF-8: a U+FFFD for each maximal part of a broken sequence, and the bytes
        JsonRow{"Latin1Letter", LexemeType::InnerText, "caf\xE9",
                line("inner text", text("caf" + replacement, "636166e9"))},
        JsonRow{"LoneContinuationBytes", LexemeType::InnerText, "\x80\xBF",
                line("inner text", text(replacement + replacement, "80bf"))},
        JsonRow{"BytesThatStartNoCharacter", LexemeType::InnerText, "\xC0\xC1\xF5\xFF",
                line("inner text",
                     text(replacement + replacement + replacement + replacement, "c0c1f5ff"))},
        JsonRow{"OverlongSlash", LexemeType::InnerText, "\xC0\xAF",
                line("inner text", text(replacement + replacement, "c0af"))},
        JsonRow{"OverlongThreeBytes", LexemeType::InnerText, "\xE0\x80\x80",
                line("inner text", text(replacement + replacement + replacement, "e08080"))},
        JsonRow{"Surrogate", LexemeType::InnerText, "\xED\xA0\x80",
                line("inner text", text(replacement + replacement + replacement, "eda080"))},
        JsonRow{"AboveTheLastCodePoint", LexemeType::InnerText, "\xF4\x90\x80\x80",
                line("inner text",
                     text(replacement + replacement + replacement + replacement, "f4908080"))},
        JsonRow{"CutShortThenAscii", LexemeType::InnerText, "\xE2\x82x\xF0\x9F\x98",
                line("inner text", text(replacement + "x" + replacement, "e28278f09f98"))},
        JsonRow{"ControlInBrokenText", LexemeType::InnerText, "\"\xFF\t",
                line("inner text", text("\\\"" + replacement + "\\t", "22ff09"))}),
    [](const testing::TestParamInfo<JsonRow>& info) { return info.param.name; });

// Each byte value once, in order: the controls escaped, the rest of ASCII as it is, and
// every byte from 0x80 on one U+FFFD, since no two neighbours make a character.
TEST(JsonBytes, EveryValueInOneText) {
    std::string bytes;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
    // loop.
    for (int code = 0; code < 256; ++code) {
        bytes += static_cast<char>(code);
    }
    // From 0xC2 on, each lead byte is followed by the next higher value, which is no continuation
    // byte, and 0x80 to 0xBF have no lead before them. That leaves 128 separate broken parts, or
    // 384 bytes of output.
    const std::string shown =
        // 0x00 to 0x1F: the short escapes JSON has, else \u and four hexadecimal digits
        "\\u0000\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007"
        "\\b\\t\\n\\u000b\\f\\r\\u000e\\u000f"
        "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017"
        "\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u001f"
        // 0x20 to 0x7F: as they are, but for the quote and the backslash
        " !\\\"#$%&'()*+,-./"
        "0123456789:;<=>?"
        "@ABCDEFGHIJKLMNO"
        "PQRSTUVWXYZ[\\\\]^_"
        "`abcdefghijklmno"
        "pqrstuvwxyz{|}~\x7f" +
        // 0x80 to 0xFF
        repeat(replacement, 128);
    // Sixteen bytes a row, 512 digits in all. One broken byte is enough to bring in the field, and
    // it then covers the whole text, so the ASCII half is listed as well.
    const std::string hex = "000102030405060708090a0b0c0d0e0f"
                            "101112131415161718191a1b1c1d1e1f"
                            "202122232425262728292a2b2c2d2e2f"
                            "303132333435363738393a3b3c3d3e3f"
                            "404142434445464748494a4b4c4d4e4f"
                            "505152535455565758595a5b5c5d5e5f"
                            "606162636465666768696a6b6c6d6e6f"
                            "707172737475767778797a7b7c7d7e7f"
                            "808182838485868788898a8b8c8d8e8f"
                            "909192939495969798999a9b9c9d9e9f"
                            "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf"
                            "b0b1b2b3b4b5b6b7b8b9babbbcbdbebf"
                            "c0c1c2c3c4c5c6c7c8c9cacbcccdcecf"
                            "d0d1d2d3d4d5d6d7d8d9dadbdcdddedf"
                            "e0e1e2e3e4e5e6e7e8e9eaebecedeeef"
                            "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
    EXPECT_EQ(json({LexemeType::InnerText, bytes, 5, 0, 5, 1}),
              line("inner text", text(shown, hex)));
}

// One byte that needs a look among plain ones, at every offset of the eight-byte words the
// plain runs are checked in, and as the first and last byte of a word and of the text.
struct SpecialByte {
    const char* name;
    char byte;
    // Already escaped, since it goes into text() unchanged.
    std::string shown;  // how the text field shows it
    bool utf8;          // else the record has the bytes field too
};

void PrintTo(const SpecialByte& row, std::ostream* out) { *out << row.name; }

// A fixture of its own because its parameter type differs from that of Json.
class JsonByteInWord : public testing::TestWithParam<SpecialByte> {};

// Lengths 1 to 25 reach three full words and one byte over, with the special byte in each place:
// 325 records for each row.
TEST_P(JsonByteInWord, IsWrittenAtEveryOffset) {
    const SpecialByte& row = GetParam();
    const char* const digits = "0123456789abcdef";
    // Where char is signed, '\xFF' is -1, and shifting or masking it directly could index before
    // the digits; as an unsigned char it is 255 and gives "ff".
    const auto code = static_cast<unsigned char>(row.byte);
    for (std::size_t length = 1; length <= 25; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(testing::Message() << "byte " << at << " of " << length);
            // The filler p is 0x70, which is why the expected hexadecimal repeats "70".
            std::string bytes(length, 'p');
            bytes[at] = row.byte;
            std::string shown(at, 'p');
            shown.append(row.shown).append(length - at - 1, 'p');
            std::string hex = repeat("70", at);
            // For the byte 0xFF at 1 in a length of 4, `shown` is p, U+FFFD, pp and this becomes
            // 70ff7070.
            hex.append({digits[code >> 4], digits[code & 0xF]})
                .append(repeat("70", length - at - 1));
            const std::string fields = row.utf8 ? text(shown) : text(shown, hex);
            EXPECT_EQ(json({LexemeType::InnerText, bytes, 5, 0, 5, 1}), line("inner text", fields));
        }
    }
}

// All 32 control characters have a row, so a wrong or missing entry for one of them fails under
// its own name.
INSTANTIATE_TEST_SUITE_P(
    Records, JsonByteInWord,
    testing::Values(
        SpecialByte{"Nul", '\x00', "\\u0000", true}, SpecialByte{"x01", '\x01', "\\u0001", true},
        SpecialByte{"x02", '\x02', "\\u0002", true}, SpecialByte{"x03", '\x03', "\\u0003", true},
        SpecialByte{"x04", '\x04', "\\u0004", true}, SpecialByte{"x05", '\x05', "\\u0005", true},
        SpecialByte{"x06", '\x06', "\\u0006", true}, SpecialByte{"x07", '\x07', "\\u0007", true},
        SpecialByte{"Backspace", '\x08', "\\b", true}, SpecialByte{"Tab", '\x09', "\\t", true},
        SpecialByte{"LineFeed", '\x0A', "\\n", true},
        SpecialByte{"VerticalTab", '\x0B', "\\u000b", true},
        SpecialByte{"FormFeed", '\x0C', "\\f", true},
        SpecialByte{"CarriageReturn", '\x0D', "\\r", true},
        SpecialByte{"x0E", '\x0E', "\\u000e", true}, SpecialByte{"x0F", '\x0F', "\\u000f", true},
        SpecialByte{"x10", '\x10', "\\u0010", true}, SpecialByte{"x11", '\x11', "\\u0011", true},
        SpecialByte{"x12", '\x12', "\\u0012", true}, SpecialByte{"x13", '\x13', "\\u0013", true},
        SpecialByte{"x14", '\x14', "\\u0014", true}, SpecialByte{"x15", '\x15', "\\u0015", true},
        SpecialByte{"x16", '\x16', "\\u0016", true}, SpecialByte{"x17", '\x17', "\\u0017", true},
        SpecialByte{"x18", '\x18', "\\u0018", true}, SpecialByte{"x19", '\x19', "\\u0019", true},
        SpecialByte{"x1A", '\x1A', "\\u001a", true}, SpecialByte{"x1B", '\x1B', "\\u001b", true},
        SpecialByte{"x1C", '\x1C', "\\u001c", true}, SpecialByte{"x1D", '\x1D', "\\u001d", true},
        SpecialByte{"x1E", '\x1E', "\\u001e", true}, SpecialByte{"x1F", '\x1F', "\\u001f", true},
        SpecialByte{"Quote", '"', "\\\"", true}, SpecialByte{"Backslash", '\\', "\\\\", true},
        // the last of ASCII is no control JSON escapes; the first bytes past it start none
        SpecialByte{"Delete", '\x7F', "\x7F", true},
        SpecialByte{"NotUtf8", '\x80', replacement, false},
        SpecialByte{"NotUtf8High", '\xFF', replacement, false}),
    [](const testing::TestParamInfo<SpecialByte>& info) { return info.param.name; });

TEST(JsonNumbers, ExtremesAndTheirOrder) {
    // Four different numbers, so that two fields written in each other's place would show.
    EXPECT_EQ(json({LexemeType::None, "", INT32_MAX, INT32_MIN, -1, 7}),
              line("none", text(""), INT32_MAX, INT32_MIN, -1, 7));
    // past 32 bits, to the widest numbers there are
    EXPECT_EQ(
        json({LexemeType::None, "", std::int64_t{1} << 31, std::int64_t{1} << 32, INT64_MAX,
              INT64_MIN}),
        line("none", text(""), std::int64_t{1} << 31, std::int64_t{1} << 32, INT64_MAX, INT64_MIN));
}

// Texts longer than the block the record is made in, each kind of step straddling its end.
TEST(JsonLongText, IsWrittenWhole) {
    const struct {
        const char* name;
        std::string text;
        // Left empty when the text appears in the record unchanged. The mark is unambiguous,
        // because text() never returns an empty string.
        std::string fields;
    } rows[] = {
        {"plain", std::string(5000, 'x'), text(std::string(5000, 'x'))},
        {"escaped", std::string(3001, '\x01'),
         [] {
             std::string shown;
             // Each byte grows to six characters, 18006 in all.
             for (int i = 0; i < 3001; ++i) {
                 shown += "\\u0001";
             }
             return text(shown);
         }()},
        {"four-byte characters after one byte",
         [] {
             // The single byte in front makes the four-byte characters start at offsets 1, 5, 9 of
             // the text instead of at multiples of four.
             std::string bytes = "a";
             for (int i = 0; i < 1000; ++i) {
                 bytes += "\xF0\x9F\x98\x80";
             }
             return bytes;
         }(),
         ""},
        {"broken", std::string(2001, '\xFF'),
         [] {
             std::string shown;
             std::string hex;
             // Both fields outgrow the input here: 6003 bytes of U+FFFD, then 4002 hexadecimal
             // digits.
             for (int i = 0; i < 2001; ++i) {
                 shown += replacement;
                 hex += "ff";
             }
             return text(shown, hex);
         }()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string fields = row.fields.empty() ? text(row.text) : row.fields;
        EXPECT_EQ(json({LexemeType::InnerText, row.text, 5, 0, 5, 1}), line("inner text", fields));
    }
}

// A buffer that takes `room` bytes, then no more.
class FullBuffer : public std::stringbuf {
public:
    explicit FullBuffer(std::streamsize room) : room_(room) {}

protected:
    // Stores what fits and returns that count; a count below the one asked for is how a stream
    // buffer reports a short write. With room for 10, writes of 8 and 5 bytes return 8 and 2, and
    // later ones 0.
    std::streamsize xsputn(const char_type* s, std::streamsize count) override {
        const std::streamsize taken = std::min(count, room_);
        room_ -= taken;
        return std::stringbuf::xsputn(s, taken);
    }

private:
    // Bytes still accepted. It cannot fall below zero from a start of zero or more, since no write
    // takes more than is left.
    std::streamsize room_;
};

TEST(JsonFullBuffer, IsReportedForShortAndLongRecords) {
    // Broken bytes at both sizes, so the text and bytes fields are both written before the buffer
    // runs out.
    for (const std::size_t size : {std::size_t{3}, std::size_t{5000}}) {
        SCOPED_TRACE(size);
        const std::string bytes(size, '\xFF');
        const LexemeView<char> lexeme{LexemeType::InnerText, bytes, 5, 0, 5, 1};
        // Measured by writing the same record into an unlimited buffer first, which keeps the
        // limits below exact if the record's form changes.
        const auto length = static_cast<std::streamsize>(json(lexeme).size());
        FullBuffer exact(length);
        EXPECT_TRUE(xmllex::writeJsonRecord(exact, lexeme));
        // One byte less leaves out just the final line feed, the smallest loss the writer has to
        // report.
        FullBuffer short_(length - 1);
        EXPECT_FALSE(xmllex::writeJsonRecord(short_, lexeme));
    }
}

}  // namespace
