// The text scan the program chooses by what the processor has, or the one XMLLEX_SCAN
// forces: every case lists exactly its output whichever it is, and so does a document of
// texts and values of every length up to three of the widest blocks, each ended by each
// character that ends one, in every format, as the portable scan lists it.
#include "case_documents.hpp"
#include "program_run.hpp"
#include "temp_dir.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The scans that may be forced; one this processor lacks runs as the next narrower one.
const char* const scans[] = {"portable", "sse2", "avx2", "avx512"};

RunResult runWithScan(const TempDir& dir, const char* scan, const char* format = nullptr) {
    RunOptions options;
    options.environment = {std::string("XMLLEX_SCAN=") + scan};
    if (format != nullptr) {
        options.arguments = {format};
    }
    return runProgram(dir.path, options);
}

class ScanCase : public testing::TestWithParam<CaseDocument> {};

TEST_P(ScanCase, ListsExactlyItsOutput) {
    const TempDir dir;
    dir.write("test.xml", readBytes(GetParam().document));
    const std::string expected = readBytes(casesDir / (GetParam().name + ".out"));
    for (const char* scan : scans) {
        SCOPED_TRACE(scan);
        const RunResult run = runWithScan(dir, scan);
        EXPECT_EQ(run.out, expected);
        EXPECT_EQ(run.status, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, ScanCase, testing::ValuesIn(caseDocuments()), caseTestName);

// Texts and values of 0 to 200 characters, letters with a byte 0xC3 every seventh, each
// ended by a line feed, '<', '>' or its quote, after the other quote in the text: every end
// falls at every place of a block of 16, 32 and 64 bytes.
std::string runsOfEveryLength() {
    std::string document = "<r>\n";
    for (std::size_t length = 0; length <= 200; ++length) {
        std::string run;
        for (std::size_t k = 0; k < length; ++k) {
            run += static_cast<char>(k % 7 == 6 ? '\xC3' : 'a' + k % 26);
        }
        for (const std::string& part : {"<t v='" + run, "\"x' w=\"" + run, "'\">" + run,
                                        "<u>" + run, "\n" + run, std::string("></u>\n")}) {
            document += part;
        }
    }
    return document + "</r>\n";
}

TEST(Scan, EveryScanListsEveryRunAlike) {
    const TempDir dir;
    dir.write("test.xml", runsOfEveryLength());
    for (const char* format : {"--format=listing", "--format=json", "--format=tsv"}) {
        SCOPED_TRACE(format);
        const RunResult portable = runWithScan(dir, "portable", format);
        ASSERT_EQ(portable.status, 0);
        for (const char* scan : scans) {
            SCOPED_TRACE(scan);
            const RunResult run = runWithScan(dir, scan, format);
            EXPECT_TRUE(run.out == portable.out) << "the listing differs";
            EXPECT_EQ(run.status, 0);
        }
    }
}

}  // namespace
