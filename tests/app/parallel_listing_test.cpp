// The parallel listing against one pass of the tokenizer: the same bytes for every number
// of jobs and every piece size, and the failures of one pass, in its order.
#include "parallel_listing.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/tokenizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <iterator>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The text a file of these bytes gives, one byte a character.
std::string textOf(std::string_view bytes) {
    const std::u16string wide = xmllex::textFromBytes(bytes);
    return {wide.begin(), wide.end()};
}

// One pass: the program's listing with one job.
std::string listedOnce(std::string_view text) {
    std::stringbuf out;
    xmllex::Tokenizer tokenizer;
    auto write = [&out](const xmllex::LexemeView<char>& lexeme) {
        xmllex::writeListingRecord(out, lexeme);
    };
    xmllex::feed(tokenizer, text, xmllex::sinkTo<char>(write));
    xmllex::finish(tokenizer);
    return out.str();
}

// Hands the text on in blocks of `block` characters, as the reader hands on its blocks.
TextSource blocksOf(std::string_view text, std::size_t block) {
    return [text, block](const std::function<void(std::string_view)>& take) {
        for (std::size_t at = 0; at < text.size(); at += block) {
            take(text.substr(at, block));
        }
    };
}

struct Listed {
    std::string listing;
    std::string failure;  // what was thrown, as the program would report it
};

Listed listedInParallel(const TextSource& source, unsigned jobs, std::size_t pieceSize,
                        const ListingWriter* pWrite = nullptr) {
    Listed listed;
    const ListingWriter keep = [&listed](const char* bytes, std::size_t count) {
        listed.listing.append(bytes, count);
    };
    try {
        listInParallel(source, pWrite != nullptr ? *pWrite : keep, {jobs, pieceSize});
    } catch (const std::string& msg) {
        listed.failure = msg;
    } catch (const char* msg) {
        listed.failure = msg;
    } catch (const std::bad_alloc&) {
        listed.failure = "Not enough memory!\n";
    }
    return listed;
}

constexpr unsigned jobCounts[] = {2, 3, 8, 0};

// Every number of jobs, piece sizes from one character on, and blocks of any size.
void expectListedAsOnce(std::string_view text) {
    const std::string once = listedOnce(text);
    for (const unsigned jobs : jobCounts) {
        for (const std::size_t pieceSize : {1, 2, 3, 5, 16, 4096}) {
            for (const std::size_t block : {std::size_t{1}, std::size_t{7}, text.size()}) {
                SCOPED_TRACE(testing::Message() << jobs << " jobs, pieces of " << pieceSize
                                                << ", blocks of " << block);
                const Listed listed = listedInParallel(
                    blocksOf(text, std::max<std::size_t>(block, 1)), jobs, pieceSize);
                EXPECT_EQ(listed.failure, "");
                ASSERT_EQ(listed.listing, once);
            }
        }
    }
}

struct CutRow {
    const char* name;
    std::string bytes;
};

void PrintTo(const CutRow& row, std::ostream* out) { *out << row.name; }

class Cuts : public testing::TestWithParam<CutRow> {};

TEST_P(Cuts, ListAsOnePass) { expectListedAsOnce(textOf(GetParam().bytes)); }

INSTANTIATE_TEST_SUITE_P(
    ParallelListing, Cuts,
    testing::Values(CutRow{"NoOpeningBracket", "plain text > with = and 'quotes' > and more\n"},
                    CutRow{"OpeningBracketLast", "<a>text<"},
                    CutRow{"OnlyOpeningBrackets", "<<<<<<<<"},
                    // the '<' after the blanks decides that '>' opened no text
                    CutRow{"LongBlanksBeforeBracket",
                           "<a>" + std::string(50, ' ') + "\t \t<b>x</b>"},
                    CutRow{"BlanksAfterBracketBeforeSlash", "<a>t<" + std::string(20, ' ') + "/a>"},
                    CutRow{"CrLfBeforeBracket", "<a>\r\n\r\n<b>\r\n  text\r\n</b>\r\n</a>\r\n"},
                    CutRow{"BracketInsideValue", "<a x='1<2' y=\"<\">t</a>"},
                    CutRow{"BracketInsideText", "<a>one < two <three</a>"},
                    CutRow{"TextCompletedByNextPiece", "<a>" + std::string(100, 'x') + "</a>"},
                    CutRow{"ValueThatNeverCloses", "<a v=\"" + std::string(200, 'v') + "\n= x"},
                    CutRow{"LinesAndColumns", "<a>\n\n<b\nc='d'\n>e\nf</b\n>\n"}),
    [](const testing::TestParamInfo<CutRow>& info) { return info.param.name; });

// Short documents of the characters the rules tell apart, cut every few characters.
TEST(ParallelListing, GeneratedDocumentsListAsOnePass) {
    constexpr std::string_view alphabet = "<<<>>//==\"\"'' \t\n\n\r\n   ab:x-\xD0\x01.!?";
    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 80);
    std::uniform_int_distribution<std::size_t> size(1, 9);
    for (int k = 0; k < 3000; ++k) {
        std::string bytes;
        for (std::size_t n = length(random); n > 0; --n) {
            bytes.push_back(alphabet[pick(random)]);
        }
        const std::string text = textOf(bytes);
        const std::string once = listedOnce(text);
        const unsigned jobs = jobCounts[static_cast<std::size_t>(k) % std::size(jobCounts)];
        const std::size_t pieceSize = size(random);
        SCOPED_TRACE(testing::Message() << "document " << k << " '" << bytes << "', " << jobs
                                        << " jobs, pieces of " << pieceSize);
        const Listed listed = listedInParallel(blocksOf(text, size(random)), jobs, pieceSize);
        ASSERT_EQ(listed.failure, "");
        ASSERT_EQ(listed.listing, once);
    }
}

// A document large enough that the pool of chunks and the ring of pieces run full.
TEST(ParallelListing, LargeDocumentListsAsOnePass) {
    std::string bytes;
    for (int k = 0; bytes.size() < (std::size_t{1} << 20); ++k) {
        bytes += "<item id='" + std::to_string(k) + "' kind=\"x\">\n  text " +
                 std::to_string(k * 7) + " & more\r\n</item><e/>";
    }
    const std::string text = textOf(bytes);
    const std::string once = listedOnce(text);
    for (const unsigned jobs : jobCounts) {
        for (const std::size_t pieceSize : {std::size_t{256}, std::size_t{64} << 10}) {
            SCOPED_TRACE(testing::Message() << jobs << " jobs, pieces of " << pieceSize);
            const Listed listed = listedInParallel(blocksOf(text, 1 << 18), jobs, pieceSize);
            EXPECT_EQ(listed.failure, "");
            EXPECT_TRUE(listed.listing == once) << "the listing differs";
        }
    }
}

// ---- Failures, injected ------------------------------------------------------------

// The source fails after handing on part of the text, as a read error or a text that grew
// too long does: the listing of the part comes first, then the source's own message.
TEST(ParallelListingFailures, SourceFailureComesAfterTheListingBeforeIt) {
    const std::string text = textOf("<a x='1'>one</a>\n<b>two</b>\n<c>three");
    for (const std::size_t handed :
         {std::size_t{0}, std::size_t{5}, std::size_t{20}, text.size()}) {
        const std::string part = text.substr(0, handed);
        const TextSource failing = [&part](const std::function<void(std::string_view)>& take) {
            for (const char c : part) {
                take(std::string_view(&c, 1));
            }
            throw std::string("Cannot read file test.xml!\n");
        };
        for (const unsigned jobs : jobCounts) {
            SCOPED_TRACE(testing::Message() << handed << " characters, " << jobs << " jobs");
            const Listed listed = listedInParallel(failing, jobs, 3);
            EXPECT_EQ(listed.listing, listedOnce(part));
            EXPECT_EQ(listed.failure, "Cannot read file test.xml!\n");
        }
    }
}

TEST(ParallelListingFailures, MemoryThatRunsOutInTheSourceIsReported) {
    const TextSource failing = [](const std::function<void(std::string_view)>& take) {
        take("<a>text</a><b>");
        throw std::bad_alloc();
    };
    const Listed listed = listedInParallel(failing, 4, 2);
    EXPECT_EQ(listed.listing, listedOnce("<a>text</a><b>"));
    EXPECT_EQ(listed.failure, "Not enough memory!\n");
}

// A write that fails, however many writes went well before it and whether or not later
// ones would: the run ends with the writer's message, no write follows, and no worker is
// left waiting (the test would hang).
TEST(ParallelListingFailures, WriteFailureStopsEverything) {
    std::string bytes;
    for (int k = 0; k < 20000; ++k) {
        bytes += "<a x='1'>text</a>\n";
    }
    const std::string text = textOf(bytes);
    for (const unsigned jobs : jobCounts) {
        for (const int failingWrite : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << jobs << " jobs, write " << failingWrite);
            std::atomic<int> writes = 0;
            std::atomic<int> afterFailure = 0;
            const ListingWriter failOnce = [&](const char*, std::size_t) {
                const int n = writes++;
                if (n > failingWrite) {
                    ++afterFailure;
                }
                if (n == failingWrite) {
                    throw "Cannot write the listing!\n";
                }
            };
            const Listed listed = listedInParallel(blocksOf(text, 4096), jobs, 256, &failOnce);
            EXPECT_EQ(listed.failure, "Cannot write the listing!\n");
            EXPECT_EQ(afterFailure, 0);
        }
    }
}

// The first failure in the text's order is the one reported: a write failure ends the run
// before the source's later one is reached.
TEST(ParallelListingFailures, WriteFailureBeforeASourceFailureIsReported) {
    std::string text;
    for (int k = 0; k < 5000; ++k) {
        text += "<a>text</a>";
    }
    const TextSource failingLate = [&text](const std::function<void(std::string_view)>& take) {
        take(text);
        throw std::string("Cannot read standard input!\n");
    };
    const ListingWriter failing = [](const char*, std::size_t) {
        throw "Cannot write the listing!\n";
    };
    const Listed listed = listedInParallel(failingLate, 3, 16, &failing);
    EXPECT_EQ(listed.failure, "Cannot write the listing!\n");
}

}  // namespace
