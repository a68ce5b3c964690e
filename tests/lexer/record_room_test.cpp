// The record writers make a record in the buffer's own put area when it has room for it,
// else apart and hand it over: the bytes must be the same whatever room the buffer has,
// for each record at each place in it.
#include "expected_record.hpp"
#include "xmllex/json_record.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/tsv_record.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

namespace {

using xmllex::LexemeType;
using xmllex::LexemeView;

// A buffer whose put area holds `room` bytes (none at all for 0): what fills it is taken
// out whenever it is full, and whatever comes then goes through overflow one byte at a time.
class SmallPutArea : public std::streambuf {
public:
    explicit SmallPutArea(std::size_t room) : area_(room) { reset(); }

    std::string taken() {
        drain();
        return taken_;
    }

protected:
    int_type overflow(int_type c) override {
        drain();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            taken_.push_back(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }

private:
    void reset() {
        char* const begin = area_.empty() ? nullptr : area_.data();
        setp(begin, begin + area_.size());
    }
    void drain() {
        taken_.append(pbase(), pptr());
        reset();
    }

    std::vector<char> area_;
    std::string taken_;
};

using Writer = bool (*)(std::streambuf&, const LexemeView<char>&);

bool listing(std::streambuf& out, const LexemeView<char>& lexeme) {
    return xmllex::writeListingRecord(out, lexeme);
}

// The record's 16-bit text form, by the same rule, each byte the character of its value.
bool wideListing(std::streambuf& out, const LexemeView<char>& lexeme) {
    const std::u16string wide(lexeme.text.begin(), lexeme.text.end());
    return xmllex::writeListingRecord(out, {lexeme.type, wide, lexeme.position, lexeme.lineNumber,
                                            lexeme.symbolNumber, lexeme.start});
}

// Two records written one after the other into a buffer of `room` bytes.
std::string written(Writer write, const LexemeView<char>& first, const LexemeView<char>& second,
                    std::size_t room) {
    SmallPutArea out(room);
    EXPECT_TRUE(write(out, first));
    EXPECT_TRUE(write(out, second));
    return out.taken();
}

TEST(RecordRoom, EveryRoomGivesTheSameBytes) {
    const std::string longText(3000, 'x');
    const std::string escaped = std::string("a\"b\\c\x01\n\xFF", 8) + std::string(600, '\x1F');
    const std::string withNul("ab\0cd", 5);
    const struct {
        const char* name;
        LexemeView<char> first;
        LexemeView<char> second;
    } records[] = {
        {"short",
         {LexemeType::OpenTag, "note", 6, 0, 6, 2},
         {LexemeType::AttributeValue, "en", 14, 3, 120, 12}},
        {"empty and far",
         {LexemeType::None, {}, 0, 0, 0, 0},
         {LexemeType::InnerText, "z", INT32_MAX, INT32_MAX - 1, INT32_MIN, INT32_MAX}},
        {"long",
         {LexemeType::InnerText, longText, 3005, 0, 3005, 5},
         {LexemeType::CloseTag, "note", 3011, 0, 3011, 3007}},
        {"escaped and broken",
         {LexemeType::InnerText, escaped, 700, 1, 2, 90},
         {LexemeType::InnerText, withNul, 710, 1, 12, 705}},
    };
    const struct {
        const char* name;
        Writer write;
    } writers[] = {{"listing", listing},
                   {"16-bit listing", wideListing},
                   {"json", xmllex::writeJsonRecord},
                   {"tsv", xmllex::writeTsvRecord}};
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        for (const auto& r : records) {
            SCOPED_TRACE(r.name);
            const std::string expected = written(writer.write, r.first, r.second, 0);
            for (std::size_t room = 1; room <= expected.size() + 1; ++room) {
                const std::string got = written(writer.write, r.first, r.second, room);
                if (got != expected) {
                    ADD_FAILURE() << "a put area of " << room << " bytes gives\n"
                                  << got << "\nin place of\n"
                                  << expected;
                    break;
                }
            }
        }
    }
}

// Made in place, a text still ends at its first NUL, wherever it is in a text of any
// length: the copy looks for it a word at a time.
TEST(RecordRoom, TextEndsAtItsFirstNul) {
    for (std::size_t length = 1; length <= 40; ++length) {
        for (std::size_t nul = 0; nul <= length; ++nul) {  // `length`: no NUL
            std::string text(length, 'a');
            for (std::size_t k = 0; k < length; ++k) {
                text[k] = static_cast<char>('a' + k % 26);
            }
            if (nul < length) {
                text[nul] = '\0';
            }
            SmallPutArea out(4096);
            EXPECT_TRUE(xmllex::writeListingRecord(out, {LexemeType::InnerText, text, 9, 1, 3, 2}));
            EXPECT_EQ(out.taken(), record(text.substr(0, nul), "inner text", 9, 1, 3))
                << length << " bytes, NUL at " << nul;
        }
    }
}

// Made in place, a JSON or tab-separated text goes in a word at a time up to the first byte
// that is escaped or not ASCII: wherever that byte is, in a text of any length, the record
// is the one made a byte at a time through a buffer with no room.
TEST(RecordRoom, TextInPlaceIsTheTextByteByByte) {
    const struct {
        const char* name;
        Writer write;
    } writers[] = {{"json", xmllex::writeJsonRecord}, {"tsv", xmllex::writeTsvRecord}};
    const std::string others[] = {"\t", "\"", "\\", "\x01", "\xC3\xBC", "\xFF", "\r"};
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer.name);
        for (const std::string& other : others) {
            for (std::size_t length = 0; length <= 20; ++length) {
                for (std::size_t at = 0; at <= length; ++at) {  // `length`: none
                    std::string text(length, 'a');
                    for (std::size_t k = 0; k < length; ++k) {
                        text[k] = static_cast<char>('a' + k % 26);
                    }
                    if (at < length) {
                        text.replace(at, 1, other);
                    }
                    const LexemeView<char> lexeme{LexemeType::InnerText, text, 9, 1, 3, 2};
                    SmallPutArea none(0);
                    SmallPutArea room(4096);
                    EXPECT_TRUE(writer.write(none, lexeme));
                    EXPECT_TRUE(writer.write(room, lexeme));
                    EXPECT_EQ(room.taken(), none.taken()) << length << " bytes, other at " << at;
                }
            }
        }
    }
}

}  // namespace
