// Whole-program cases: each NAME.xml in the cases folder, run as test.xml, must list
// exactly NAME.out, and so must the same document with CR LF line ends or without its
// final line feed. The bundled example is one of them, listed against example.out.
#include "case_documents.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string withoutFinalLineFeed(std::string document) {
    if (!document.empty() && document.back() == '\n') {
        document.pop_back();
    }
    return document;
}

class Case : public testing::TestWithParam<CaseDocument> {};

TEST_P(Case, ListsExactlyItsOutput) {
    const std::string document = readBytes(GetParam().document);
    const std::string expected = readBytes(casesDir / (GetParam().name + ".out"));
    const struct {
        const char* name;
        std::string bytes;
    } variants[] = {
        {"as written", document},
        {"with CR LF line ends", withCrLf(document)},
        {"without its final line feed", withoutFinalLineFeed(document)},
    };
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.name);
        const TempDir dir;
        dir.write("test.xml", variant.bytes);
        const RunResult run = runProgram(dir.path);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, Case, testing::ValuesIn(caseDocuments()), caseTestName);

TEST(Bytes, From128To255ComeBackUnchanged) {
    std::string high;
    for (int code = 128; code < 256; ++code) {
        high.push_back(static_cast<char>(code));
    }
    const TempDir dir;
    dir.write("test.xml", "<" + high + ">" + high + "</a>\n");
    const RunResult run = runProgram(dir.path);
    const int afterName = 1 + 128;
    const int afterText = afterName + 1 + 128;
    EXPECT_EQ(run.out, record(high, "open tag", afterName, 0, afterName) +
                           record(high, "inner text", afterText, 0, afterText) +
                           record("a", "close tag", afterText + 3, 0, afterText + 3));
    EXPECT_EQ(run.status, 0);
}

}  // namespace
