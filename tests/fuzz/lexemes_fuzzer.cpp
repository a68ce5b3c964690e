// Takes arbitrary bytes the way the program does (as the bytes of test.xml), splits the
// text into lexemes, lists them, and checks what must hold for every document; then writes
// the bytes as one text in the JSON form and checks what must hold for every line, and
// lists the text with four jobs in pieces of a few characters and compares it with one pass.
#include "byte_sources.hpp"
#include "expected_record.hpp"
#include "listed_once.hpp"
#include "listing_sinks.hpp"
#include "pipeline.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/json_record.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/tokenizer.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken property: %s\n", what);
        std::abort();
    }
}

std::size_t countCrLf(std::string_view bytes) {
    std::size_t pairs = 0;
    for (std::size_t k = 1; k < bytes.size(); ++k) {
        pairs += bytes[k - 1] == '\r' && bytes[k] == '\n' ? 1 : 0;
    }
    return pairs;
}

// The listing line of a record's text: the characters up to the first NUL, as bytes.
std::string textLine(const std::u16string& text) {
    std::string line = "Text: ";
    for (const char16_t c : text) {
        if (c == u'\0') {
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    return line;
}

void checkRecords(const std::u16string& xml, const std::vector<xmllex::Lexeme*>& pLexemes) {
    // walks the text once, alongside the records, counting line feeds
    std::size_t scanned = 0;
    std::int32_t lineFeeds = 0;
    std::size_t lineStart = 0;  // index just after the last line feed seen
    const xmllex::Lexeme* pPrevious = nullptr;
    for (const xmllex::Lexeme* pLexeme : pLexemes) {
        require(pLexeme != nullptr, "every record exists");
        require(pLexeme->position >= 0, "position is not negative");
        const auto position = static_cast<std::size_t>(pLexeme->position);
        require(position < xml.size(), "position lies inside the text");
        // one character completes at most one lexeme
        require(pPrevious == nullptr || pLexeme->position > pPrevious->position,
                "positions grow strictly");
        require(pPrevious == nullptr || pLexeme->lineNumber >= pPrevious->lineNumber,
                "line numbers never decrease");
        for (; scanned < position; ++scanned) {
            if (xml[scanned] == u'\n') {
                ++lineFeeds;
                lineStart = scanned + 1;
            }
        }
        require(pLexeme->lineNumber == lineFeeds, "line number counts the line feeds before");
        const std::size_t column = lineFeeds == 0 ? position : position - lineStart + 1;
        require(static_cast<std::size_t>(pLexeme->symbolNumber) == column,
                "symbol number counts from the line's start");
        require(pLexeme->text.find(u'\n') == std::u16string::npos, "no line feed in a text");
        require(pLexeme->text.size() <= position, "a text is shorter than what precedes it");
        require(static_cast<std::int32_t>(pLexeme->type) >= 0 &&
                    static_cast<std::int32_t>(pLexeme->type) <= 5,
                "type is one of the six kinds");
        pPrevious = pLexeme;
    }
}

void checkListing(const std::vector<xmllex::Lexeme*>& pLexemes) {
    std::ostringstream out;
    for (const xmllex::Lexeme* pLexeme : pLexemes) {
        out << pLexeme << '\n';
    }
    const std::string listing = out.str();
    std::size_t lineStart = 0;
    std::size_t lineIndex = 0;
    for (std::size_t k = 0; k < listing.size(); ++k) {
        if (listing[k] != '\n') {
            continue;
        }
        const std::string_view line(listing.data() + lineStart, k - lineStart);
        const std::size_t record = lineIndex / 7;
        require(record < pLexemes.size(), "no line beyond the records");
        switch (lineIndex % 7) {
            case 0:
                require(line == recordSeparator, "a record starts with its separator");
                break;
            case 1:
                require(line == textLine(pLexemes[record]->text), "the text line");
                break;
            case 6:
                require(line.empty(), "an empty line follows each record");
                break;
            default:
                break;
        }
        ++lineIndex;
        lineStart = k + 1;
    }
    require(lineStart == listing.size(), "the listing ends with a line feed");
    require(lineIndex == 7 * pLexemes.size(), "seven lines per record");
}

// The program's byte tokenizer, fed the text in pieces cut where the input's own bytes say,
// gives the records of the 16-bit list, and each start lies within its record's reach.
void checkFedInPieces(const std::u16string& xml, const std::vector<xmllex::Lexeme*>& pLexemes) {
    const std::string text(xml.begin(), xml.end());  // every character is a byte's
    std::size_t next = 0;
    auto compare = [&](const xmllex::LexemeView<char>& lexeme) {
        require(next < pLexemes.size(), "no more records fed in pieces than listed");
        const xmllex::Lexeme& listed = *pLexemes[next++];
        require(lexeme.type == listed.type && lexeme.position == listed.position &&
                    lexeme.lineNumber == listed.lineNumber &&
                    lexeme.symbolNumber == listed.symbolNumber,
                "the records fed in pieces are the listed ones");
        require(std::equal(lexeme.text.begin(), lexeme.text.end(), listed.text.begin(),
                           listed.text.end(),
                           [](char a, char16_t b) { return static_cast<unsigned char>(a) == b; }),
                "the texts fed in pieces are the listed ones");
        require(lexeme.start >= 0 && lexeme.start <= lexeme.position,
                "a lexeme starts before it ends");
        require(lexeme.text.size() <= static_cast<std::size_t>(lexeme.position - lexeme.start),
                "a text fits between its start and its end");
    };
    xmllex::Tokenizer tokenizer;
    std::size_t from = 0;
    for (std::size_t k = 0; from < text.size(); ++k) {
        // piece lengths from the text itself: 1 to 16 characters
        const std::size_t length = 1 + static_cast<unsigned char>(text[k % text.size()]) % 16;
        const std::string_view piece = std::string_view(text).substr(from, length);
        xmllex::feed(tokenizer, piece, xmllex::sinkTo<char>(compare));
        from += piece.size();
    }
    xmllex::finish(tokenizer);
    require(next == pLexemes.size(), "as many records fed in pieces as listed");
}

// The bytes as the text of a JSON line: one line without a raw control byte, its fields in
// place around the text, and in its bytes field, when it has one, the exact bytes.
void checkJson(std::string_view bytes) {
    std::stringbuf out;
    require(xmllex::writeJsonRecord(out, {xmllex::LexemeType::InnerText, bytes, 1, 0, 1, 0}),
            "the JSON line is written");
    const std::string line = out.str();
    require(line.starts_with(R"({"kind":"inner text","text":")") &&
                line.ends_with(R"(,"position":1,"line":0,"column":1,"start":0})"
                               "\n"),
            "the fields around the text");
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        require(static_cast<unsigned char>(line[k]) >= 0x20, "no raw control byte in the line");
    }
    const std::size_t bytesField = line.find(R"(","bytes":")");
    if (bytesField != std::string::npos) {
        std::string hex;
        for (const char c : bytes) {
            hex += "0123456789abcdef"[static_cast<unsigned char>(c) >> 4];
            hex += "0123456789abcdef"[static_cast<unsigned char>(c) & 0xF];
        }
        require(line.compare(bytesField + 11, hex.size(), hex) == 0, "the bytes in hexadecimal");
    }
}

// The program's text of the bytes, and its listing with one job and with four in pieces of
// 1 to 8 characters, cut from the bytes themselves so that each input tries its own.
void checkJobs(std::string_view bytes, const std::u16string& xml) {
    require(convertedText(bytes, true) == std::string(xml.begin(), xml.end()),
            "the reader's pieces make the document's text");  // every character is a byte's
    const std::string once = listedOnce(bytes);

    // the workers read the bytes themselves, from memory and through a stream's blocks
    const std::size_t pieceSize = 1 + (bytes.empty() ? 0 : bytes[0] & 7);
    std::stringbuf parallel;
    StreamSink sink(parallel);
    MemorySource memory(bytes);
    listPieces(memory, sink, {4, pieceSize, writeListing});
    require(parallel.str() == once, "four jobs list what one does");
    std::string copy(bytes);
    copy.push_back('\0');  // fmemopen takes no buffer of size 0: one byte, read up front
    std::FILE* const pFile = fmemopen(copy.data(), std::max<std::size_t>(bytes.size(), 1), "rb");
    require(pFile != nullptr, "a stream of the bytes");
    if (bytes.empty()) {
        std::fgetc(pFile);
    }
    std::stringbuf streamed;
    StreamSink streamSink(streamed);
    {
        StreamSource stream(pFile, pieceSize, 8);
        require(stream.start(), "the stream's reader starts");
        listPieces(stream, streamSink, {4, pieceSize, writeListing});
    }
    std::fclose(pFile);
    require(streamed.str() == once, "four jobs list a stream as one does");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string xml = xmllex::textFromBytes(bytes);
    require(xml.size() == size - countCrLf(bytes) + 1, "one character per byte, CR LF as one");
    require(xml.back() == u'\n', "the text ends with a line feed");

    std::vector<xmllex::Lexeme*> pLexemes;
    xmllex::splitIntoLexemes(pLexemes, xml);
    checkRecords(xml, pLexemes);
    checkListing(pLexemes);
    checkFedInPieces(xml, pLexemes);
    xmllex::deleteLexemes(pLexemes);
    checkJson(bytes);
    checkJobs(bytes, xml);
    return 0;
}
