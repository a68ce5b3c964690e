// The compressed formats by the first bytes of a document: each format's whole signature,
// and only that.
#include "decompress.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The null rows include near misses: a signature cut short or changed, and BZh without a digit
// from 1 to 9 after it, as in BZh0 and BZh:.
TEST(Compression, IsKnownByItsWholeSignature) {
    const struct {
        const char* name;
        // A length is given where the bytes hold a NUL, as the literal alone would end there: the
        // first row would keep 3 of its 6 bytes. The xz literal is split after \xfd so that the 7
        // is not read as one more hex digit.
        std::string first;
        const char* format;  // null: read as it is
    } rows[] = {
        {"gzip", std::string("\x1f\x8b\x08\x00\x00\x00", 6), "gzip"},
        {"gzip's two bytes alone", "\x1f\x8b", "gzip"},
        {"half of gzip's", "\x1f<a/>", nullptr},
        {"bzip2 of the largest blocks", "BZh91A", "bzip2"},
        {"bzip2 of the smallest blocks", "BZh11A", "bzip2"},
        {"bzip2 before its block size", "BZh", nullptr},
        {"bzip2's letters before a 0", "BZh0<a", nullptr},
        {"bzip2's letters starting a word", "BZhello", nullptr},
        {"bzip2's letters before a colon, one past 9", "BZh:", nullptr},
        {"xz",
         std::string("\xfd"
                     "7zXZ\0",
                     6),
         "xz"},
        {"xz without its NUL",
         "\xfd"
         "7zXZ<",
         nullptr},
        {"zstd", std::string("\x28\xb5\x2f\xfd\x00\x58", 6), "zstd"},
        {"zstd's first three", "\x28\xb5\x2f<a/>", nullptr},
        {"a document", "<?xml", nullptr},
        {"nothing", "", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const char* const format = compressionOf(row.first);
        // Null becomes "none" on both sides, since a std::string must not be built from null.
        EXPECT_EQ(std::string(format != nullptr ? format : "none"),
                  std::string(row.format != nullptr ? row.format : "none"));
    }
}

}  // namespace
