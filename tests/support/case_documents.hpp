// The whole-program cases: each NAME.xml in the cases folder (XMLLEX_CASES_DIR), listed as
// NAME.out, and the bundled example (XMLLEX_EXAMPLE), listed as example.out.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

struct CaseDocument {
    std::string name;  // the case's name: its .out file's, "example" for the example
    std::filesystem::path document;
};

inline void PrintTo(const CaseDocument& files, std::ostream* out) { *out << files.name; }

inline const std::filesystem::path casesDir = XMLLEX_CASES_DIR;

// Every case, sorted by name.
inline std::vector<CaseDocument> caseDocuments() {
    std::vector<CaseDocument> files{{"example", XMLLEX_EXAMPLE}};
    for (const auto& entry : std::filesystem::directory_iterator(casesDir)) {
        if (entry.path().extension() == ".xml") {
            files.push_back({entry.path().stem().string(), entry.path()});
        }
    }
    std::sort(files.begin(), files.end(),
              [](const CaseDocument& a, const CaseDocument& b) { return a.name < b.name; });
    return files;
}

// A case's name as a test's: '-' is not allowed there.
inline std::string caseTestName(const testing::TestParamInfo<CaseDocument>& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}
