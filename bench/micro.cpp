// Microbenchmarks of the tokenizer alone, the listing alone and each record writer alone
// (the listing's and the JSON form's), on generated documents.
// --xmllex_doc_size=BYTES sets the size of each document (default 4 MiB).
#include "generator.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/json_record.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/tokenizer.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace {

// Read when a document is first built. The texts and records made from it are cached by shape
// alone, so main sets it before the benchmarks run; a later change would not reach a shape already
// cached.
std::size_t documentSize = std::size_t{4} << 20;

// The document's text as the program feeds it: one byte a character.
const std::string& documentText(xmllex::bench::Shape shape) {
    // Each shape is generated on first use and then shared by its benchmarks. The callers ask for
    // it before their timed loops, so generation is not measured, and a std::map does not move its
    // entries, so returned references outlive later insertions.
    static std::map<xmllex::bench::Shape, std::string> texts;
    auto found = texts.find(shape);
    if (found == texts.end()) {
        const std::u16string wide =
            xmllex::textFromBytes(xmllex::bench::generateDocument(shape, documentSize, 1));
        // Building the narrow string keeps the low eight bits of each UTF-16 unit, so this relies
        // on textFromBytes yielding units no larger than 0xFF.
        found = texts.emplace(shape, std::string(wide.begin(), wide.end())).first;
    }
    return found->second;
}

// Accepts and forgets everything written to it, one large block at a time.
class Discard : public std::streambuf {
public:
    // The whole buffer is the put area, so writers copy straight into it and overflow runs once
    // per filled mebibyte, not once per character.
    Discard() : buffer_(std::size_t{1} << 20) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    // Bytes from blocks already dropped plus those still waiting in the current block, so the
    // count is right without a final flush.
    std::size_t written() const { return written_ + static_cast<std::size_t>(pptr() - pbase()); }

protected:
    // The stream calls this when the block is full. The block is counted, shown to the optimizer
    // as used so that the stores into it cannot be removed, and then the put pointers go back to
    // its start.
    int_type overflow(int_type c) override {
        written_ += static_cast<std::size_t>(pptr() - pbase());
        benchmark::DoNotOptimize(buffer_.data());
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            // The character that did not fit becomes the first of the new block. It must be
            // stepped over here, or the next write would replace it and written() would miss it.
            pbump(1);
        }
        // Returns a value other than eof even when c itself is eof, because eof would tell the
        // caller that the write failed.
        return traits_type::not_eof(c);
    }

private:
    std::vector<char> buffer_;
    std::size_t written_ = 0;
};

// Times tokenizing alone: the sink counts lexemes and touches their text, but stores nothing.
void tokenize(benchmark::State& state, xmllex::bench::Shape shape) {
    const std::string& text = documentText(shape);
    std::size_t lexemes = 0;
    auto count = [&lexemes](const xmllex::LexemeView<char>& lexeme) {
        benchmark::DoNotOptimize(lexeme.text.data());
        ++lexemes;
    };
    for (auto _ : state) {
        // Reset in each pass, so the counter reports the lexemes of one document and does not grow
        // with the number of iterations.
        lexemes = 0;
        xmllex::Tokenizer tokenizer;
        xmllex::feed(tokenizer, text, xmllex::sinkTo<char>(count));
        xmllex::finish(tokenizer);
    }
    state.counters["lexemes"] = static_cast<double>(lexemes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// A completed lexeme kept with its own text, to be listed again and again.
struct Kept {
    // The fields are filled and read back by position, and the four numbers share one type.
    // Swapping two of them would still compile, so the order here must match both brace lists in
    // list().
    xmllex::LexemeType type;
    std::string text;
    std::int64_t position, lineNumber, symbolNumber, start;
};

// Tokenizes once before the timed loop and then times the writing of the kept lexemes, so the
// tokenizer's cost stays out of the result.
void list(benchmark::State& state, xmllex::bench::Shape shape) {
    const std::string& text = documentText(shape);
    std::vector<Kept> kept;
    auto keep = [&kept](const xmllex::LexemeView<char>& l) {
        kept.push_back(
            {l.type, std::string(l.text), l.position, l.lineNumber, l.symbolNumber, l.start});
    };
    xmllex::Tokenizer tokenizer;
    xmllex::feed(tokenizer, text, xmllex::sinkTo<char>(keep));
    xmllex::finish(tokenizer);
    std::size_t written = 0;
    for (auto _ : state) {
        // A fresh sink starts counting at zero, so the size taken below is that of one listing.
        // Its construction falls within the timed pass.
        Discard sink;
        // Made anew for each pass, so that no pass starts with what an earlier one left in it.
        xmllex::KeptNumbers numbers;
        for (const Kept& k : kept) {
            xmllex::writeListingRecord(
                sink, {k.type, k.text, k.position, k.lineNumber, k.symbolNumber, k.start}, numbers);
        }
        written = sink.written();
    }
    // input bytes per second, comparable with the tokenizer's; the listing is larger
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["listing/input"] =
        static_cast<double>(written) / static_cast<double>(text.size());
}

// A record as the fed tokenizer hands it on, kept with a text of its own.
struct KeptRecord {
    xmllex::LexemeType type;
    std::string text;
    std::int64_t position;
    std::int64_t lineNumber;
    std::int64_t symbolNumber;
    std::int64_t start;
};

// The records are cached by shape, so the listing and JSON writers are timed on the same input.
// The library may call a benchmark several times while it settles the iteration count, and the
// cache saves tokenizing again each time.
const std::vector<KeptRecord>& keptRecords(xmllex::bench::Shape shape) {
    static std::map<xmllex::bench::Shape, std::vector<KeptRecord>> kept;
    auto found = kept.find(shape);
    if (found == kept.end()) {
        std::string text;  // the program's text, a byte a character
        // Where char is signed, a byte such as 0xC3 widens to 0xFFC3, and the cast back drops the
        // high half, giving 0xC3 again. The copy therefore equals the cached text.
        for (const char16_t c : documentText(shape)) {
            text.push_back(static_cast<char>(c));
        }
        std::vector<KeptRecord> records;
        auto keep = [&records](const xmllex::LexemeView<char>& lexeme) {
            records.push_back({lexeme.type, std::string(lexeme.text), lexeme.position,
                               lexeme.lineNumber, lexeme.symbolNumber, lexeme.start});
        };
        xmllex::Tokenizer tokenizer;
        xmllex::feed(tokenizer, text, xmllex::sinkTo<char>(keep));
        xmllex::finish(tokenizer);
        found = kept.emplace(shape, std::move(records)).first;
    }
    return found->second;
}

// Writes every record of the document with one record writer, as the program does.
void writeRecords(benchmark::State& state, xmllex::bench::Shape shape,
                  bool (*writeRecord)(std::streambuf&, const xmllex::LexemeView<char>&,
                                      xmllex::KeptNumbers&)) {
    // Fetched before the loop, so the tokenizing done on the first request for a shape is not
    // timed.
    const std::vector<KeptRecord>& records = keptRecords(shape);
    std::size_t written = 0;
    for (auto _ : state) {
        Discard sink;
        xmllex::KeptNumbers kept;
        for (const KeptRecord& r : records) {
            writeRecord(sink, {r.type, r.text, r.position, r.lineNumber, r.symbolNumber, r.start},
                        kept);
        }
        written = sink.written();
    }
    const std::size_t size = documentText(shape).size();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["output/input"] = static_cast<double>(written) / static_cast<double>(size);
}

void registerAll() {
    using xmllex::bench::Shape;
    for (const auto& entry : xmllex::bench::shapes()) {
        // Copied into each lambda by value, because the lambdas run from main after this function
        // has returned.
        const Shape shape = entry.first;
        if (shape == Shape::Soup || shape == Shape::Random) {
            continue;  // not documents anyone lists for speed
        }
        const std::string suffix(entry.second);
        benchmark::RegisterBenchmark(("tokenize/" + suffix).c_str(), [shape](benchmark::State& s) {
            tokenize(s, shape);
        })->Unit(benchmark::kMillisecond);
        // The slash matters when filtering by name: "listing/" selects this group, while "listing"
        // also matches the listing-records group.
        benchmark::RegisterBenchmark(("listing/" + suffix).c_str(), [shape](benchmark::State& s) {
            list(s, shape);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(
            ("listing-records/" + suffix).c_str(),
            [shape](benchmark::State& s) { writeRecords(s, shape, xmllex::writeListingRecord); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("json-records/" + suffix).c_str(), [shape](
                                                                             benchmark::State& s) {
            writeRecords(s, shape, xmllex::writeJsonRecord);
        })->Unit(benchmark::kMillisecond);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // This program's own flag is taken out of argv before the library sees it; otherwise
    // ReportUnrecognizedArguments would reject it and the run would end with status 1.
    constexpr std::string_view sizeFlag = "--xmllex_doc_size=";
    int kept = 1;
    for (int k = 1; k < argc; ++k) {
        if (std::strncmp(argv[k], sizeFlag.data(), sizeFlag.size()) == 0) {
            // Reads plain decimal digits and stops at the first other character: "65536" gives
            // 65536, while "64K" gives 64.
            documentSize = std::strtoull(argv[k] + sizeFlag.size(), nullptr, 10);
        } else {
            // Closes the gap left by a removed flag. The write index never passes the read index
            // k, so no argument is overwritten before it has been looked at.
            argv[kept++] = argv[k];
        }
    }
    argc = kept;
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
