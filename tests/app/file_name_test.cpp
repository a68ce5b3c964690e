// File names in messages: as they are when they print, quoted for the shell when not.
#include "file_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks the quoting of file names for messages against a table of names and the exact text
// expected for each. A name that prints and reads as one plain shell word stays bare; other
// printing names go in single quotes, and bytes that do not print become escapes in $'...' parts.
// The bytes cover control characters, malformed UTF-8 and an embedded NUL.
TEST(QuotedName, EscapesWhatDoesNotPrint) {
    // Some literals are split after a hex escape because the escape would otherwise take the
    // following letter b or a as another hex digit.
    const struct {
        const char* name;
        // A std::string with an explicit length keeps the row with the NUL at three bytes; a plain
        // C string would end after the a.
        std::string fileName;
        // A quote closes the quoted part, stands escaped and opens it again, so it's and a line
        // feed become 'it'\''s'$'\n'. Neighbouring bytes that do not print share one $'...' part,
        // and those without a letter escape take three octal digits: 0x01 0x7f gives $'\001\177'.
        std::string shown;
    } rows[] = {
        {"plain", "notes.xml", "notes.xml"},
        // all of these print, but the shell would read them as more than a word
        {"spaces, quotes and a backslash", R"(my 'odd' \ "name".xml)",
         R"('my '\''odd'\'' \ "name".xml')"},
        {"a blank alone", " ", "' '"},
        {"nothing", "", "''"},
        {"a quote", "it's.xml", R"('it'\''s.xml')"},
        {"metacharacters and globs", "a;b|c&d$e*f?g[h]<i>(j)`k`!l^m=n",
         "'a;b|c&d$e*f?g[h]<i>(j)`k`!l^m=n'"},
        {"a hash or tilde first", "#x~", "'#x~'"},
        {"a tilde first", "~x", "'~x'"},
        {"a hash or tilde later", "x#y~", "x#y~"},
        {"a brace alone", "{", "'{'"},
        {"braces in a word", "a{b,c}", "a{b,c}"},
        {"punctuation the shell leaves alone", "a-b_c.d:e,f+g@h%i/j]k", "a-b_c.d:e,f+g@h%i/j]k"},
        {"UTF-8 letters print", "z\xc3\xa4hler-\xe2\x82\xac-\xf0\x9f\x93\x84.xml",
         "z\xc3\xa4hler-\xe2\x82\xac-\xf0\x9f\x93\x84.xml"},
        {"a line feed and an escape sequence", "no\nsuch\x1b[31mRED.xml",
         R"('no'$'\n''such'$'\033''[31mRED.xml')"},
        {"a control first and last", "\tname\r", R"($'\t''name'$'\r')"},
        {"controls only", "\x01\x7f", R"($'\001\177')"},
        {"every letter escape", "\a\b\t\n\v\f\r", R"($'\a\b\t\n\v\f\r')"},
        {"a quote beside a control", "it's\n", R"('it'\''s'$'\n')"},
        {"a C1 control (U+009B, a terminal's CSI)",
         "a\xc2\x9b"
         "b",
         R"('a'$'\302\233''b')"},
        {"the first character after the C1 controls prints", "\xc2\xa0\n", "'\xc2\xa0'$'\\n'"},
        {"a byte that starts no character",
         "a\xff"
         "b",
         R"('a'$'\377''b')"},
        {"a character cut short at the end", "a\xc3", R"('a'$'\303')"},
        {"a character cut short by another",
         "\xe2\x82"
         "a",
         R"($'\342\202''a')"},
        {"an overlong form", "\xc0\xaf", R"($'\300\257')"},
        {"a surrogate", "\xed\xa0\x80", R"($'\355\240\200')"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", R"($'\364\220\200\200')"},
        {"a NUL", std::string("a\0b", 3), R"('a'$'\000''b')"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(quotedName(row.fileName), row.shown);
    }
}

}  // namespace
