// What the program lists with one job: the reference the pipeline's runs with several
// jobs are compared with.
#pragma once

#include "record_writer.hpp"
#include "xmllex/document_text.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/tokenizer.hpp"

#include <cstddef>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

// The listing's record writer, one of the overloads of the library's.
inline bool writeListing(std::streambuf& out, const xmllex::LexemeView<char>& lexeme,
                         xmllex::KeptNumbers& kept) {
    return xmllex::writeListingRecord(out, lexeme, kept);
}

// The text the program's reader makes of these bytes, a byte a character: with the
// document's end when `whole`, else as far as the bytes go.
inline std::string convertedText(std::string_view bytes, bool whole) {
    std::string text(bytes.size() + 2, '\0');
    xmllex::TextConversion conversion;
    std::size_t n = xmllex::convertPiece(conversion, bytes, text.data());
    if (whole) {
        n += xmllex::convertEnd(conversion, text.data() + n);
    }
    text.resize(n);
    return text;
}

// One pass: the program's listing with one job of the text of these bytes, up to `end`
// bytes; read whole, the end of the document, else what precedes a read error.
inline std::string listedOnce(std::string_view bytes, std::size_t end = std::string_view::npos,
                              const RecordWriter& writeRecord = writeListing) {
    const bool whole = end >= bytes.size();
    const std::string text = convertedText(bytes.substr(0, end), whole);
    std::stringbuf out;
    xmllex::Tokenizer tokenizer;
    xmllex::KeptNumbers kept;
    auto write = [&out, &kept, writeRecord](const xmllex::LexemeView<char>& lexeme) {
        if (!writeRecord(out, lexeme, kept)) {
            throw std::bad_alloc();
        }
    };
    try {
        xmllex::feed(tokenizer, text, xmllex::sinkTo<char>(write));
    } catch (const std::bad_alloc&) {
        return out.str();
    }
    if (whole) {
        xmllex::finish(tokenizer);
    }
    return out.str();
}
