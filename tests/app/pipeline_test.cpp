// The pipeline against one pass of the tokenizer: the same bytes for every number of jobs,
// every piece size, each source and each sink, and the failures of one pass, in its order.
#include "byte_sources.hpp"
#include "listed_once.hpp"
#include "listing_sinks.hpp"
#include "pipeline.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/tokenizer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <mutex>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A regular file's listing: written at each piece's offset, in any order.
class PositionedSink : public ListingSink {
public:
    bool positioned() const override { return true; }
    bool write(std::uint64_t offset, const char* bytes, std::size_t count) override {
        const std::lock_guard lock(mutex_);
        if (listing.size() < offset + count) {
            listing.resize(offset + count);
        }
        std::copy(bytes, bytes + count, listing.begin() + static_cast<std::ptrdiff_t>(offset));
        return true;
    }
    std::string listing;

private:
    std::mutex mutex_;
};

enum class Source { Memory, Stream };
enum class Sink { Ordered, Positioned };

struct Listed {
    std::string listing;
    Failure failure = Failure::None;
};

// How reading fails at a byte, if it does.
enum class Fault { EveryTime, Once };

Listed listedInParallel(std::string_view bytes, Source source, Sink sink, unsigned jobs,
                        std::size_t pieceSize, const RecordWriter& writeRecord = writeListing,
                        std::uint64_t failsAt = UINT64_MAX, Fault fault = Fault::EveryTime) {
    const PipelineOptions options{jobsFor(jobs), pieceSize, writeRecord};
    // fmemopen takes no buffer of size 0: an empty document is one byte, read up front
    std::string copy(bytes);
    copy.push_back('\0');
    std::FILE* pFile = source == Source::Stream && failsAt == UINT64_MAX
                           ? fmemopen(copy.data(), std::max<std::size_t>(bytes.size(), 1), "rb")
                           : nullptr;
    std::stringbuf ordered;
    StreamSink streamSink(ordered);
    PositionedSink positionedSink;
    ListingSink& listingSink =
        sink == Sink::Ordered ? static_cast<ListingSink&>(streamSink) : positionedSink;
    PipelineResult result;
    MemorySource memory(bytes, failsAt, fault == Fault::Once);
    if (source == Source::Stream && failsAt != UINT64_MAX) {
        // a stream that fails at the byte: read in order, it ends there
        std::uint64_t position = 0;
        StreamSource stream(
            [&](char* out, std::size_t count) {
                const Bytes read = memory.readAt(position, out, count);
                position += read.size;
                return read;
            },
            pieceSize, std::min(jobsFor(jobs), maxWorkers) + 4);
        EXPECT_TRUE(stream.start());
        result = listPieces(stream, listingSink, options);
    } else if (pFile != nullptr) {
        if (bytes.empty()) {
            std::fgetc(pFile);
        }
        StreamSource stream(pFile, pieceSize, std::min(jobsFor(jobs), maxWorkers) + 4);
        EXPECT_TRUE(stream.start());
        result = listPieces(stream, listingSink, options);
    } else {
        result = listPieces(memory, listingSink, options);
    }
    if (pFile != nullptr) {
        std::fclose(pFile);
    }
    EXPECT_TRUE(result.started);
    const std::string listing = sink == Sink::Ordered ? ordered.str() : positionedSink.listing;
    EXPECT_EQ(result.listed, listing.size());
    return {listing, result.failure};
}

constexpr unsigned jobCounts[] = {2, 3, 8, 0};

// Every number of jobs, piece sizes from one byte on, each source and sink.
void expectListedAsOnce(std::string_view bytes) {
    const std::string once = listedOnce(bytes);
    for (const unsigned jobs : jobCounts) {
        for (const std::size_t pieceSize : {1, 2, 3, 5, 16, 4096}) {
            for (const Source source : {Source::Memory, Source::Stream}) {
                for (const Sink sink : {Sink::Ordered, Sink::Positioned}) {
                    SCOPED_TRACE(testing::Message()
                                 << jobs << " jobs, pieces of " << pieceSize
                                 << (source == Source::Stream ? ", a stream" : ", a file")
                                 << (sink == Sink::Ordered ? ", in order" : ", positioned"));
                    const Listed listed = listedInParallel(bytes, source, sink, jobs, pieceSize);
                    EXPECT_EQ(listed.failure, Failure::None);
                    ASSERT_EQ(listed.listing, once);
                }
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

TEST_P(Cuts, ListAsOnePass) { expectListedAsOnce(GetParam().bytes); }

INSTANTIATE_TEST_SUITE_P(
    ParallelListing, Cuts,
    testing::Values(
        CutRow{"Empty", ""},
        CutRow{"NoOpeningBracket", "plain text > with = and 'quotes' > and more\n"},
        CutRow{"OpeningBracketLast", "<a>text<"}, CutRow{"OnlyOpeningBrackets", "<<<<<<<<"},
        // the '<' after the blanks decides that '>' opened no text
        CutRow{"LongBlanksBeforeBracket", "<a>" + std::string(50, ' ') + "\t \t<b>x</b>"},
        CutRow{"BlanksAfterBracketBeforeSlash", "<a>t<" + std::string(20, ' ') + "/a>"},
        CutRow{"CrLfBeforeBracket", "<a>\r\n\r\n<b>\r\n  text\r\n</b>\r\n</a>\r\n"},
        // CR LF at and beside every cut of a stretch without '<', a CR at the end
        CutRow{"CrLfWithoutBracket", "<a>x\r\n\r\r\n\n\r\ry\r\nz\r\n\r"},
        CutRow{"CrAtTheEnd", "<a>t\r"}, CutRow{"BracketInsideValue", "<a x='1<2' y=\"<\">t</a>"},
        CutRow{"BracketInsideText", "<a>one < two <three</a>"},
        CutRow{"TextCompletedByNextPiece", "<a>" + std::string(100, 'x') + "</a>"},
        CutRow{"ValueThatNeverCloses", "<a v=\"" + std::string(200, 'v') + "\n= x"},
        CutRow{"LinesAndColumns", "<a>\n\n<b\nc='d'\n>e\nf</b\n>\n"}),
    [](const testing::TestParamInfo<CutRow>& info) { return info.param.name; });

// Short documents of the characters the rules tell apart, cut every few bytes.
TEST(ParallelListing, GeneratedDocumentsListAsOnePass) {
    constexpr std::string_view alphabet = "<<<>>//==\"\"'' \t\n\n\r\n\r\r   ab:x-\xD0\x01.!?";
    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 80);
    std::uniform_int_distribution<std::size_t> size(1, 9);
    for (int k = 0; k < 3000; ++k) {
        std::string bytes;
        for (std::size_t n = length(random); n > 0; --n) {
            bytes.push_back(alphabet[pick(random)]);
        }
        const std::string once = listedOnce(bytes);
        const unsigned jobs = jobCounts[static_cast<std::size_t>(k) % std::size(jobCounts)];
        const std::size_t pieceSize = size(random);
        const Source source = k % 3 == 0 ? Source::Stream : Source::Memory;
        const Sink sink = k % 2 == 0 ? Sink::Ordered : Sink::Positioned;
        SCOPED_TRACE(testing::Message() << "document " << k << " '" << bytes << "', " << jobs
                                        << " jobs, pieces of " << pieceSize);
        const Listed listed = listedInParallel(bytes, source, sink, jobs, pieceSize);
        ASSERT_EQ(listed.failure, Failure::None);
        ASSERT_EQ(listed.listing, once);
    }
}

// A document large enough that the slots, the stream's blocks and the listing buffers are
// used again and again, and a piece's listing outgrows its buffer.
TEST(ParallelListing, LargeDocumentListsAsOnePass) {
    std::string bytes;
    for (int k = 0; bytes.size() < (std::size_t{1} << 20); ++k) {
        bytes += "<item id='" + std::to_string(k) + "' kind=\"x\">\n  text " +
                 std::to_string(k * 7) + " & more\r\n</item><e/>";
    }
    const std::string once = listedOnce(bytes);
    for (const unsigned jobs : jobCounts) {
        for (const std::size_t pieceSize :
             {std::size_t{256}, std::size_t{64} << 10, std::size_t{1} << 20}) {
            for (const Source source : {Source::Memory, Source::Stream}) {
                for (const Sink sink : {Sink::Ordered, Sink::Positioned}) {
                    SCOPED_TRACE(testing::Message() << jobs << " jobs, pieces of " << pieceSize);
                    const Listed listed = listedInParallel(bytes, source, sink, jobs, pieceSize);
                    EXPECT_EQ(listed.failure, Failure::None);
                    EXPECT_TRUE(listed.listing == once) << "the listing differs";
                }
            }
        }
    }
}

// ---- Failures, injected ------------------------------------------------------------

// Reading fails at a byte: the listing of the text before it comes first, then the
// failure, as one pass gives them.
TEST(ParallelListingFailures, ReadFailureComesAfterTheListingBeforeIt) {
    const std::string bytes = "<a x='1'>one</a>\r\n<b>two</b>\n<c>three\r";
    for (std::size_t failsAt = 0; failsAt < bytes.size(); ++failsAt) {
        for (const unsigned jobs : jobCounts) {
            for (const std::size_t pieceSize : {1, 3, 7, 4096}) {
                SCOPED_TRACE(testing::Message() << "fails at " << failsAt << ", " << jobs
                                                << " jobs, pieces of " << pieceSize);
                const Listed listed = listedInParallel(bytes, Source::Memory, Sink::Positioned,
                                                       jobs, pieceSize, writeListing, failsAt);
                EXPECT_EQ(listed.listing, listedOnce(bytes, failsAt));
                EXPECT_EQ(listed.failure, Failure::CannotRead);
            }
        }
    }
}

// One read that fails, as a bad sector gives it, among reads that succeed: the piece whose
// own read fails may be one whose bytes the piece before read ahead without a fault. Every
// run is the listing of the text before the failing byte, then the failure, as one pass
// gives them when every read from there on fails; so is a stream's, which ends there.
TEST(ParallelListingFailures, ReadFailingOnceAmongGoodOnesIsTheEnd) {
    const std::string bytes = "<a x='1'>one</a>\r\n<b>two and more text</b>\n<c>three\r\n<d/>x";
    for (std::size_t failsAt = 0; failsAt < bytes.size(); ++failsAt) {
        const std::string once = listedOnce(bytes, failsAt);
        for (const unsigned jobs : {2U, 3U, 4U, 15U}) {
            for (const std::size_t pieceSize : {1, 3, 7, 16, 4096}) {
                for (const Source source : {Source::Memory, Source::Stream}) {
                    SCOPED_TRACE(testing::Message()
                                 << "fails at " << failsAt << ", " << jobs << " jobs, pieces of "
                                 << pieceSize
                                 << (source == Source::Stream ? ", a stream" : ", a file"));
                    const Listed listed =
                        listedInParallel(bytes, source, Sink::Positioned, jobs, pieceSize,
                                         writeListing, failsAt, Fault::Once);
                    ASSERT_EQ(listed.listing, once);
                    ASSERT_EQ(listed.failure, Failure::CannotRead);
                }
            }
        }
    }
}

// A lexeme that cannot be held: the records before it, then the failure.
bool failsOnBoom(std::streambuf& out, const xmllex::LexemeView<char>& lexeme,
                 xmllex::KeptNumbers& kept) {
    if (lexeme.text == "boom") {
        throw std::bad_alloc();
    }
    return xmllex::writeListingRecord(out, lexeme, kept);
}

TEST(ParallelListingFailures, MemoryThatRunsOutIsReportedAfterTheRecordsBefore) {
    std::string bytes;
    for (int k = 0; k < 3000; ++k) {
        bytes += k == 2000 ? "<boom>" : "<a x='1'>text</a>";
    }
    for (const unsigned jobs : jobCounts) {
        SCOPED_TRACE(testing::Message() << jobs << " jobs");
        const Listed listed =
            listedInParallel(bytes, Source::Memory, Sink::Ordered, jobs, 64, failsOnBoom);
        EXPECT_EQ(listed.failure, Failure::OutOfMemory);
        EXPECT_TRUE(listed.listing == listedOnce(bytes.substr(0, bytes.find("<boom>") + 5)))
            << "the listing differs";
    }
}

// A sink whose n-th write fails, and that notes what is written after it.
class FailingSink : public ListingSink {
public:
    FailingSink(bool positioned, int failingWrite)
        : positioned_(positioned), failingWrite_(failingWrite) {}
    bool positioned() const override { return positioned_; }
    bool write(std::uint64_t offset, const char* /*bytes*/, std::size_t /*count*/) override {
        const std::lock_guard lock(mutex_);
        const int n = writes_++;
        if (n == failingWrite_) {
            failedAt = offset;
            return false;
        }
        if (n > failingWrite_ && offset >= failedAt) {
            ++writtenPastTheFailure;
        }
        return true;
    }
    std::uint64_t failedAt = UINT64_MAX;
    int writtenPastTheFailure = 0;

private:
    bool positioned_;
    int failingWrite_;
    int writes_ = 0;
    std::mutex mutex_;
};

// A write that fails, however many writes went well before it: the run ends with the
// sink's failure and no worker is left waiting (the test would hang). In order, nothing
// is written past the failure; at offsets, a later piece may have written already, and
// what was listed ends at the failure, for the program to cut the file there.
TEST(ParallelListingFailures, WriteFailureStopsEverything) {
    std::string bytes;
    for (int k = 0; k < 20000; ++k) {
        bytes += "<a x='1'>text</a>\n";
    }
    for (const unsigned jobs : jobCounts) {
        for (const bool positioned : {false, true}) {
            for (const int failingWrite : {0, 1, 3}) {
                SCOPED_TRACE(testing::Message() << jobs << " jobs, write " << failingWrite
                                                << (positioned ? ", positioned" : ", in order"));
                FailingSink sink(positioned, failingWrite);
                MemorySource source(bytes);
                const PipelineResult result =
                    listPieces(source, sink, {jobsFor(jobs), 256, writeListing});
                EXPECT_EQ(result.failure, Failure::CannotWrite);
                if (positioned) {
                    EXPECT_EQ(result.listed, sink.failedAt);
                } else {
                    EXPECT_EQ(sink.writtenPastTheFailure, 0);
                }
            }
        }
    }
}

// The first failure in the text's order is the one reported: a write failure ends the run
// before the source's later one is reached.
TEST(ParallelListingFailures, WriteFailureBeforeAReadFailureIsReported) {
    std::string bytes;
    for (int k = 0; k < 5000; ++k) {
        bytes += "<a>text</a>";
    }
    FailingSink sink(false, 0);
    MemorySource source(bytes, bytes.size() - 10);
    const PipelineResult result = listPieces(source, sink, {3, 16, writeListing});
    EXPECT_EQ(result.failure, Failure::CannotWrite);
}

}  // namespace
