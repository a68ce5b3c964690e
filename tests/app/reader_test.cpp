// The document reader: from the file's bytes to the tokenizer's text.
#include "reader.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The whole text the reader hands on, block by block.
std::string readFile(const std::string& fileName) {
    Document document = openFile(fileName);
    std::string text;
    readText(document, [&text](std::string_view block) { text.append(block); });
    return text;
}

struct ReadRow {
    const char* name;
    std::string bytes;
    std::string expected;  // the text, one byte per character
};

void PrintTo(const ReadRow& row, std::ostream* out) { *out << row.name; }

class Reader : public testing::TestWithParam<ReadRow> {};

TEST_P(Reader, GivesTheText) {
    const TempDir dir;
    const auto file = dir.write("test.xml", GetParam().bytes);
    EXPECT_EQ(readFile(file.string()), GetParam().expected);
}

const std::string chunkOfX((std::size_t{1} << 18) - 1, 'x');  // one byte short of a block

INSTANTIATE_TEST_SUITE_P(
    Files, Reader,
    testing::Values(ReadRow{"Empty", "", "\n"},
                    ReadRow{"NoFinalLineFeed", "<a>\n<b>", "<a>\n<b>\n"},
                    ReadRow{"FinalLineFeed", "<a>\n<b>\n", "<a>\n<b>\n\n"},
                    ReadRow{"OnlyLineFeeds", "\n\n", "\n\n\n"},
                    ReadRow{"CrLfLineEnds", "<a>\r\n<b>\r\n", "<a>\n<b>\n\n"},
                    ReadRow{"LoneCarriageReturn", "a\rb", "a\rb\n"},
                    ReadRow{"CarriageReturnAtEnd", "a\r", "a\r\n"},
                    ReadRow{"TwoCarriageReturnsBeforeLineFeed", "\r\r\n", "\r\n\n"},
                    ReadRow{"CrLfAcrossChunks", chunkOfX + "\r\ny", chunkOfX + "\ny\n"},
                    ReadRow{"CarriageReturnEndsChunk", chunkOfX + "\rz", chunkOfX + "\rz\n"},
                    ReadRow{"NulAndHighBytes", std::string("a\0\x80\xFF", 4),
                            std::string("a\0\x80\xFF\n", 5)}),
    [](const testing::TestParamInfo<ReadRow>& info) { return info.param.name; });

TEST(ReaderBytes, EveryByteBecomesItsOwnCharacter) {
    std::string bytes;
    for (int code = 0; code < 256; ++code) {
        if (code != '\r') {
            bytes.push_back(static_cast<char>(code));
        }
    }
    const TempDir dir;
    EXPECT_EQ(readFile(dir.write("test.xml", bytes).string()), bytes + "\n");
}

std::string thrownBy(const std::filesystem::path& file) {
    try {
        readFile(file.string());
    } catch (const std::string& msg) {
        return msg;
    }
    return "(nothing thrown)";
}

// The messages name the file as it was given, here by its path.
TEST(ReaderFailures, MissingFileCannotBeOpened) {
    const TempDir dir;
    const auto file = dir.path / "other.xml";
    EXPECT_EQ(thrownBy(file), "Cannot open file " + file.string() + "!\n");
}

TEST(ReaderFailures, DirectoryCannotBeOpened) {
    const TempDir dir;
    std::filesystem::create_directory(dir.path / "test.xml");
    EXPECT_EQ(thrownBy(dir.path / "test.xml"),
              "Cannot open file " + (dir.path / "test.xml").string() + "!\n");
}

TEST(ReaderFailures, ReadErrorIsReported) {
    // a process's own memory opens as a file, but its first page is never mapped
    if (!std::filesystem::exists("/proc/self/mem")) {
        GTEST_SKIP() << "no /proc/self/mem here";
    }
    EXPECT_EQ(thrownBy("/proc/self/mem"), "Cannot read file /proc/self/mem!\n");
}

// a document of 2^32 bytes and more is no failure: it opens, to be read like any other
TEST(ReaderFailures, FileBeyondThe32BitNumbersOpens) {
    const TempDir dir;
    const auto file = dir.write("big.xml", "");
    std::filesystem::resize_file(file, std::uintmax_t{1} << 32);  // sparse: costs no disk
    EXPECT_NO_THROW(static_cast<void>(openFile(file.string())));
}

}  // namespace
