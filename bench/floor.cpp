// xmllex-floor FILE [FORMAT] [ROUNDS]: the least time one core could list FILE in. The
// listing in FORMAT (listing, the default, json or tsv) is made once, before the clock;
// each round then copies its bytes, a block of the program's output block's size at a time,
// into one reused block, and scans every character of the document's text once for the end
// of a text run, with the scan the tokenizer chose. No program that writes the listing and
// reads every character can take less. Prints the scan, each round's time, then the median
// in seconds.
#include "text_run.hpp"
#include "xmllex/block_buffer.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/json_record.hpp"
#include "xmllex/kept_numbers.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/tokenizer.hpp"
#include "xmllex/tsv_record.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The program's output block.
constexpr std::size_t blockSize = std::size_t{1} << 20;

using Writer = bool (*)(std::streambuf&, const xmllex::LexemeView<char>&, xmllex::KeptNumbers&);

Writer writerOf(std::string_view format) {
    if (format == "json") {
        return xmllex::writeJsonRecord;
    }
    if (format == "tsv") {
        return xmllex::writeTsvRecord;
    }
    return format == "listing" ? static_cast<Writer>(xmllex::writeListingRecord) : nullptr;
}

// The bytes of the file at `path`; false when it cannot be opened.
bool readFile(const char* path, std::string& bytes) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

// The document's text as one job feeds it: CR LF folded, a byte a character.
std::string textOf(std::string_view bytes) {
    std::string text(bytes.size() + 2, '\0');
    xmllex::TextConversion conversion;
    std::size_t n = xmllex::convertPiece(conversion, bytes, text.data());
    n += xmllex::convertEnd(conversion, text.data() + n);
    text.resize(n);
    return text;
}

std::string listingOf(std::string_view text, Writer write) {
    std::string listing;
    {
        xmllex::StringBuffer out(listing);
        xmllex::KeptNumbers kept;
        auto take = [&](const xmllex::LexemeView<char>& lexeme) { write(out, lexeme, kept); };
        xmllex::Tokenizer tokenizer;
        xmllex::feed(tokenizer, text, xmllex::sinkTo<char>(take));
        xmllex::finish(tokenizer);
    }
    return listing;
}

// Tells the compiler that the bytes at p are read, so that no copy into them is left out.
void keep(const void* p) { asm volatile("" : : "r"(p) : "memory"); }

// One round: the listing copied block by block, and the text scanned; returns the number of
// run ends found, which the caller keeps.
std::size_t copyAndScan(std::string_view listing, std::string_view text, char* block) {
    const xmllex::text_run::EndOfText endOfText = xmllex::text_run::chosenEndOfText();
    for (std::size_t at = 0; at < listing.size(); at += blockSize) {
        const std::size_t count = std::min(blockSize, listing.size() - at);
        std::memcpy(block, listing.data() + at, count);
        keep(block);
    }
    std::size_t ends = 0;
    for (std::size_t i = 0; i < text.size(); ++ends) {
        i = endOfText(text.data(), text.size(), i, '<') + 1;
    }
    return ends;
}

using Clock = std::chrono::steady_clock;

}  // namespace

int main(int argc, char** argv) {
    const Writer write = writerOf(argc > 2 ? argv[2] : "listing");
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 11;
    if (argc < 2 || argc > 4 || write == nullptr || rounds < 1) {
        std::fputs("usage: xmllex-floor FILE [listing|json|tsv] [ROUNDS]\n", stderr);
        return 2;
    }
    std::string bytes;
    if (!readFile(argv[1], bytes)) {
        std::fprintf(stderr, "xmllex-floor: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text = textOf(bytes);
    const std::string listing = listingOf(text, write);
    constexpr const char* scanNames[] = {"portable", "sse2", "avx2", "avx512"};
    std::printf("scan %s\n", scanNames[static_cast<int>(xmllex::text_run::chosenScan())]);
    const auto block = std::make_unique<char[]>(blockSize);
    std::size_t ends = copyAndScan(listing, text, block.get());  // the block's pages, touched
    std::vector<double> seconds;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point start = Clock::now();
        ends += copyAndScan(listing, text, block.get());
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        std::printf("%zu bytes copied, %zu scanned: %.1f ms\n", listing.size(), text.size(),
                    seconds.back() * 1000);
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median %.4f\n", ends > 0 ? seconds[seconds.size() / 2] : 0.0);
    return 0;
}
