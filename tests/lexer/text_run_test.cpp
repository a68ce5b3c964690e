// The tokenizer's block scanners, each against the character table's class of the characters
// that end its run: every character value, at every offset around the edges of the blocks, from
// every start, in texts that end inside a block and on its edge. And the JSON and tab-separated
// writers' tests of a word of plain bytes against the table, every byte value at every place.
#include "char_table.hpp"
#include "text_run.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace chars = xmllex::chars;

// The scanners of one way of testing blocks, for one kind of character.
template <typename Blocks_, typename Char_>
struct Scanner {
    using Blocks = Blocks_;
    using Char = Char_;
};

template <typename S>
class TextRun : public testing::Test {};

using Scanners = testing::Types<
#if XMLLEX_TEXT_RUN_SSE2
    Scanner<xmllex::text_run::Sse2, char>, Scanner<xmllex::text_run::Sse2, char16_t>,
#endif
    Scanner<xmllex::text_run::Portable, char>, Scanner<xmllex::text_run::Portable, char16_t>,
    Scanner<xmllex::text_run::Bytewise, char>, Scanner<xmllex::text_run::Bytewise, char16_t>>;
TYPED_TEST_SUITE(TextRun, Scanners);

// Every value a character of the kind can have that a class may treat apart: all of 0-255,
// and for 16-bit characters values whose low or high byte is one of the ends ('<' is 0x3C).
template <typename Char>
std::vector<Char> characterValues() {
    std::vector<Char> values;
    for (unsigned c = 0; c <= 0xFF; ++c) {
        values.push_back(static_cast<Char>(c));
    }
    if constexpr (sizeof(Char) > 1) {
        for (const unsigned c : {0x013Cu, 0x3C00u, 0x3C3Cu, 0x0A0Au, 0x2020u, 0x0920u, 0x2009u,
                                 0xFF3Eu, 0xFFFFu, 0x8000u}) {
            values.push_back(static_cast<Char>(c));
        }
    }
    return values;
}

// The plain definition: the first character from i on that `ends` answers for.
template <typename Char, typename Ends>
std::size_t plainEnd(const std::basic_string<Char>& text, std::size_t i, Ends ends) {
    while (i < text.size() && !ends(text[i])) {
        ++i;
    }
    return i;
}

// Texts of `filler` with `c` at each offset `at` around the first two block edges, or
// nowhere, scanned from each start up to it, in texts of several lengths: `scan` must
// agree with `ends` on every one. The texts are copied to a place one character past the
// start of a larger buffer as well, so that the blocks fall across the vector alignment.
// A scan of blocks of `blockBytes` is started from every start up to the character when
// `fromEveryStart`, else from the starts around the block edges before it.
template <typename Char, typename Scan, typename Ends>
void checkEveryOffset(Char filler, Scan scan, Ends ends, std::size_t blockBytes = 16,
                      bool fromEveryStart = true) {
    const std::size_t block = blockBytes / sizeof(Char);
    const std::size_t lengths[] = {
        0, 1, block - 1, block, block + 1, 2 * block - 1, 2 * block, 2 * block + 3, 3 * block + 1};
    for (const Char c : characterValues<Char>()) {
        for (const std::size_t length : lengths) {
            for (std::size_t at = 0; at <= length; ++at) {  // `length`: no such character
                std::basic_string<Char> text(length, filler);
                if (at < length) {
                    text[at] = c;
                }
                for (const std::size_t shift : {std::size_t{0}, std::size_t{1}}) {
                    std::basic_string<Char> room(length + shift + 1, filler);
                    std::copy(text.begin(), text.end(), room.begin() + shift);
                    const Char* const data = room.data() + shift;
                    for (std::size_t from = 0; from <= at && from <= length; ++from) {
                        if (!fromEveryStart && from > 1 && from + 1 < at && from % block > 1 &&
                            from % block + 1 < block) {
                            continue;
                        }
                        const std::size_t expected = plainEnd(text, from, ends);
                        const std::size_t found = scan(data, length, from);
                        if (found != expected) {
                            ADD_FAILURE()
                                << "character " << static_cast<unsigned>(c) << " at " << at
                                << " of " << length << ", from " << from << ", shifted " << shift
                                << ": found " << found << ", expected " << expected;
                            return;
                        }
                    }
                }
            }
        }
    }
}

TYPED_TEST(TextRun, EndOfTextIsTheFirstEnd) {
    using Char = typename TypeParam::Char;
    using Blocks = typename TypeParam::Blocks;
    // inner text ends at '<', a value at its own quote, never at the other
    for (const Char quote : {Char{'<'}, Char{'"'}, Char{'\''}}) {
        SCOPED_TRACE(static_cast<int>(quote));
        checkEveryOffset(
            Char{'a'},
            [quote](const Char* text, std::size_t size, std::size_t i) {
                return xmllex::text_run::endOfText<Blocks>(text, size, i, quote);
            },
            [quote](Char c) { return chars::is(c, chars::TextEnd) || c == quote; });
    }
}

TYPED_TEST(TextRun, EndOfBlanksIsTheFirstOther) {
    using Char = typename TypeParam::Char;
    using Blocks = typename TypeParam::Blocks;
    // a run of spaces, and one of tabs: each ends at anything but the two
    for (const Char filler : {Char{' '}, Char{'\t'}}) {
        SCOPED_TRACE(static_cast<int>(filler));
        checkEveryOffset(
            filler,
            [](const Char* text, std::size_t size, std::size_t i) {
                return xmllex::text_run::endOfBlanks<Blocks>(text, size, i);
            },
            [](Char c) { return !chars::is(c, chars::LineBlank); });
    }
}

TYPED_TEST(TextRun, EndOfNameIsTheFirstOther) {
    using Char = typename TypeParam::Char;
    using Blocks = typename TypeParam::Blocks;
    // runs of a letter, a digit and a byte of UTF-8, each a name symbol of its own range
    for (const Char filler : {Char{'q'}, Char{'7'}, static_cast<Char>(0xD0)}) {
        SCOPED_TRACE(static_cast<int>(filler));
        checkEveryOffset(
            filler,
            [](const Char* text, std::size_t size, std::size_t i) {
                return xmllex::text_run::endOfName<Blocks>(text, size, i);
            },
            [](Char c) { return !chars::is(c, chars::Name); });
    }
}

// Each scan of the program's bytes that this build and this processor have, as the
// program may choose it, against the table: its blocks are as wide as 64 bytes.
TEST(ChosenScan, EndOfTextIsTheFirstEnd) {
    namespace run = xmllex::text_run;
    const struct {
        const char* name;
        run::Scan scan;
    } scans[] = {{"portable", run::Scan::Portable},
                 {"sse2", run::Scan::Sse2},
                 {"avx2", run::Scan::Avx2},
                 {"avx512", run::Scan::Avx512}};
    for (const auto& s : scans) {
        SCOPED_TRACE(s.name);
        const run::EndOfText endOfText = run::endOfTextBy(s.scan);
        if (endOfText == nullptr) {
            continue;  // not in this build, or not on this processor
        }
        for (const char quote : {'<', '"', '\''}) {
            SCOPED_TRACE(quote);
            checkEveryOffset(
                'a',
                [endOfText, quote](const char* text, std::size_t size, std::size_t i) {
                    return endOfText(text, size, i, quote);
                },
                [quote](char c) { return chars::is(c, chars::TextEnd) || c == quote; }, 64, false);
        }
    }
}

// Unless XMLLEX_SCAN says otherwise, the program scans with the widest it has.
TEST(ChosenScan, IsTheWidestThereIs) {
    namespace run = xmllex::text_run;
    if (std::getenv("XMLLEX_SCAN") != nullptr) {
        GTEST_SKIP() << "XMLLEX_SCAN chooses";
    }
    const run::Scan chosen = run::chosenScan();
    EXPECT_NE(run::endOfTextBy(chosen), nullptr);
    EXPECT_EQ(run::chosenEndOfText(), run::endOfTextBy(chosen));
    for (auto wider = static_cast<int>(chosen) + 1; wider <= static_cast<int>(run::Scan::Avx512);
         ++wider) {
        EXPECT_EQ(run::endOfTextBy(static_cast<run::Scan>(wider)), nullptr) << wider;
    }
}

// A word of plain bytes, of eight and of four, with each byte value at each of its places:
// plain exactly when the table has that byte in none of the classes the writer escapes.
template <typename Word>
void checkPlainWords(bool (*isPlainWord)(const char*), unsigned escaped) {
    for (unsigned c = 0; c <= 0xFF; ++c) {
        const char ch = static_cast<char>(c);
        const bool plain = !chars::is(ch, escaped);
        for (const char filler : {'a', ' ', '~'}) {
            for (std::size_t at = 0; at < sizeof(Word); ++at) {
                std::array<char, sizeof(Word) + 1> word{};  // one byte more, to test it unaligned
                word.fill(filler);
                word[1 + at] = ch;
                if (isPlainWord(word.data() + 1) != plain) {
                    ADD_FAILURE() << "byte " << c << " at " << at << " of " << sizeof(Word)
                                  << " among '" << filler << "'";
                }
            }
        }
    }
}

TEST(PlainWord, IsTheTablesPlainBytes) {
    namespace run = xmllex::text_run;
    SCOPED_TRACE("json");
    checkPlainWords<std::uint64_t>(run::isPlainJsonWord<std::uint64_t>,
                                   chars::JsonEscaped | chars::High);
    checkPlainWords<std::uint32_t>(run::isPlainJsonWord<std::uint32_t>,
                                   chars::JsonEscaped | chars::High);
    SCOPED_TRACE("tsv");
    checkPlainWords<std::uint64_t>(run::isPlainTsvWord<std::uint64_t>, chars::TsvEscaped);
    checkPlainWords<std::uint32_t>(run::isPlainTsvWord<std::uint32_t>, chars::TsvEscaped);
}

// The table's classes that the scanners and writers read, on the characters that name them.
TEST(CharacterTable, HoldsTheirCharacters) {
    for (unsigned c = 0; c <= 0xFF; ++c) {
        SCOPED_TRACE(c);
        const char ch = static_cast<char>(c);
        EXPECT_EQ(chars::is(ch, chars::TextEnd), ch == '\n' || ch == '<' || ch == '>');
        EXPECT_EQ(chars::is(ch, chars::LineBlank), ch == ' ' || ch == '\t');
        EXPECT_EQ(chars::is(ch, chars::Quote), ch == '"' || ch == '\'');
        EXPECT_EQ(chars::is(ch, chars::JsonEscaped), c < 0x20 || ch == '"' || ch == '\\');
        EXPECT_EQ(chars::is(ch, chars::High), c >= 0x80);
        EXPECT_EQ(chars::is(ch, chars::TsvEscaped),
                  ch == '\t' || ch == '\n' || ch == '\r' || ch == '\\');
    }
}

}  // namespace
