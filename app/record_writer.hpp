// The record writer every lister of the program calls, whatever its format: a plain function
// pointer, chosen once, with the form it writes by when it needs one.
#pragma once

#include "xmllex/json_record.hpp"
#include "xmllex/kept_numbers.hpp"
#include "xmllex/lexer.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/tsv_record.hpp"

#include <cstddef>
#include <streambuf>

// Writes one record into the buffer; false when the buffer took less than all of it. The
// caller keeps the numbers from one record to the next, one KeptNumbers to a thread. Called
// as `writeRecord(out, lexeme, kept)`.
struct RecordWriter {
    using Plain = bool (*)(std::streambuf& out, const xmllex::LexemeView<char>& lexeme,
                           xmllex::KeptNumbers& kept);
    using ByForm = bool (*)(const void* form, std::streambuf& out,
                            const xmllex::LexemeView<char>& lexeme, xmllex::KeptNumbers& kept);

    Plain plain = nullptr;    // a writer that needs nothing more, or else
    ByForm byForm = nullptr;  // one that is given `form`
    const void* form = nullptr;

    constexpr RecordWriter() = default;
    constexpr RecordWriter(std::nullptr_t) {}  // NOLINT(google-explicit-constructor): no writer
    constexpr RecordWriter(Plain write) : plain(write) {}  // NOLINT(google-explicit-constructor)
    constexpr RecordWriter(ByForm write, const void* of) : byForm(write), form(of) {}

    bool operator()(std::streambuf& out, const xmllex::LexemeView<char>& lexeme,
                    xmllex::KeptNumbers& kept) const {
        return plain != nullptr ? plain(out, lexeme, kept) : byForm(form, out, lexeme, kept);
    }
};

// One of the library's writers, called by name: the compiler sees which it is.
template <RecordWriter::Plain write>
struct NamedWriter {
    bool operator()(std::streambuf& out, const xmllex::LexemeView<char>& lexeme,
                    xmllex::KeptNumbers& kept) const {
        return write(out, lexeme, kept);
    }
};

// Calls `use(write)` with `writer` as a callable of its own type: the library's writer of a
// format by name, so that the loop `use` runs calls it directly, or else `writer` itself.
template <typename Use>
void withWriter(const RecordWriter& writer, Use use) {
    constexpr RecordWriter::Plain listing = xmllex::writeListingRecord;
    constexpr RecordWriter::Plain json = xmllex::writeJsonRecord;
    constexpr RecordWriter::Plain tsv = xmllex::writeTsvRecord;
    if (writer.plain == listing) {
        use(NamedWriter<listing>{});
    } else if (writer.plain == json) {
        use(NamedWriter<json>{});
    } else if (writer.plain == tsv) {
        use(NamedWriter<tsv>{});
    } else {
        use(writer);
    }
}
