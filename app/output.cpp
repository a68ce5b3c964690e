/*
 * Turns lexemes into output bytes and hands those bytes to a C stream in large blocks. The record
 * writer for a run is chosen from its form, then called for each lexeme with the stream buffer to
 * write to; a lexeme of an unselected kind is passed over as a success. When counts are asked for,
 * the writer puts out one byte per lexeme, its kind code, which KindTally adds up instead of
 * storing, and countsText makes the final rows. A failed write travels back as false, a short
 * count or an empty span.
 */
#include "output.hpp"

#include "xmllex/json_record.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/tsv_record.hpp"

#include <cstring>

namespace {
// 1 MiB, the room of one block; the constructor passes a quarter of it, 256 KiB, to BlockBuffer.
constexpr std::size_t blockSize = std::size_t{1} << 20;
}

// a piece's listing from the pipeline goes straight on, not copied once more
BlockOutput::BlockOutput(std::FILE* pFile)
    : BlockBuffer(blockSize / 4), pFile_(pFile),
      buffer_(std::make_unique_for_overwrite<char[]>(blockSize)) {
    // the buffer here is the only one: the C stream passes each block straight on
    std::setvbuf(pFile_, nullptr, _IONBF, 0);
}

// Done here because buffer_ and this class's nextBlock are gone once the base destructor runs. The
// result is dropped, so whoever must know that the last bytes were written syncs first.
BlockOutput::~BlockOutput() { handOn(); }

// The same buffer is given out every time, so `written` has to be on its way before the return. An
// empty `written` only fetches the buffer; an empty result means the write failed or was cut
// short.
std::span<char> BlockOutput::nextBlock(std::span<const char> written) {
    if (!written.empty() &&
        std::fwrite(written.data(), 1, written.size(), pFile_) != written.size()) {
        return {};
    }
    return {buffer_.get(), blockSize};
}

// The flush runs only when the last block was handed on; 0 and -1 are the answers pubsync expects.
int BlockOutput::sync() { return handOn() && std::fflush(pFile_) == 0 ? 0 : -1; }

namespace {

// A short count is a failure, which lets callers chain the parts of a record with && and stop at
// the first that fails.
bool putString(std::streambuf& out, std::string_view bytes) {
    const auto count = static_cast<std::streamsize>(bytes.size());
    return out.sputn(bytes.data(), count) == count;
}

// Bit n of `kinds` stands for the type with code n: with kinds 0b101, codes 0 and 2 are selected
// and code 1 is not.
bool isSelected(const RecordForm& form, xmllex::LexemeType type) {
    return (form.kinds >> static_cast<unsigned>(type) & 1U) != 0;
}

// Hands on all it is given but the first byte: a JSON record without its opening brace,
// after the file's field has opened the object.
class WithoutFirstByte : public std::streambuf {
public:
    explicit WithoutFirstByte(std::streambuf& out) : out_(out) {}

protected:
    std::streamsize xsputn(const char_type* s, std::streamsize count) override {
        // An empty write must not use up the flag, or the brace would pass with the next one.
        if (first_ && count > 0) {
            first_ = false;
            // The dropped byte is counted as written: of 7 bytes 6 go on and 7 is returned, so the
            // record's writer sees no short write.
            return out_.sputn(s + 1, count - 1) + 1;
        }
        return out_.sputn(s, count);
    }
    // No put area is ever set, so each sputc arrives here; going through xsputn drops the first
    // byte on this path too.
    int_type overflow(int_type c) override {
        const char byte = traits_type::to_char_type(c);
        return traits_type::eq_int_type(c, traits_type::eof()) || xsputn(&byte, 1) == 1
                   ? traits_type::not_eof(c)
                   : traits_type::eof();
    }

private:
    std::streambuf& out_;
    bool first_ = true;
};

// The file's field is written as it stands, so it must already be quoted or escaped for the
// format, as fileField does.
bool writeNamedRecord(std::streambuf& out, const RecordForm& form,
                      const xmllex::LexemeView<char>& lexeme, xmllex::KeptNumbers& kept) {
    switch (form.format) {
        case Format::Json: {
            // Made anew for each record, since it drops one byte in its life: {"a":1} after the
            // field "x.xml" becomes {"file":"x.xml","a":1}.
            WithoutFirstByte rest(out);
            return putString(out, "{\"file\":") && putString(out, form.file) &&
                   putString(out, ",") && xmllex::writeJsonRecord(rest, lexeme, kept);
        }
        case Format::Tsv: {
            return putString(out, form.file) && putString(out, "\t") &&
                   xmllex::writeTsvRecord(out, lexeme, kept);
        }
        case Format::Listing: {
            break;
        }
    }
    return xmllex::writeListingRecord(out, lexeme, kept);
}

// The record writers of a form, each given the form.
const RecordForm& formOf(const void* form) { return *static_cast<const RecordForm*>(form); }

// Neither format nor file name matters here; countsText brings them in later.
bool writeKindCode(const void* form, std::streambuf& out, const xmllex::LexemeView<char>& lexeme,
                   xmllex::KeptNumbers& /*kept*/) {
    return !isSelected(formOf(form), lexeme.type) ||
           out.sputc(static_cast<char>(lexeme.type)) != std::streambuf::traits_type::eof();
}

// The format's writer is chosen once, with the form, not again for every record.
template <RecordWriter::Plain write>
bool writeOfKinds(const void* form, std::streambuf& out, const xmllex::LexemeView<char>& lexeme,
                  xmllex::KeptNumbers& kept) {
    return !isSelected(formOf(form), lexeme.type) || write(out, lexeme, kept);
}

RecordWriter::ByForm writerOfKinds(Format format) {
    switch (format) {
        case Format::Json: {
            return writeOfKinds<xmllex::writeJsonRecord>;
        }
        case Format::Tsv: {
            return writeOfKinds<xmllex::writeTsvRecord>;
        }
        case Format::Listing: {
            break;
        }
    }
    return writeOfKinds<xmllex::writeListingRecord>;
}

// Unlike writeOfKinds, this looks at the format for each record, in writeNamedRecord.
bool writeNamedOfKinds(const void* form, std::streambuf& out,
                       const xmllex::LexemeView<char>& lexeme, xmllex::KeptNumbers& kept) {
    return !isSelected(formOf(form), lexeme.type) ||
           writeNamedRecord(out, formOf(form), lexeme, kept);
}

// The labels in the order the counts are written: the kinds by their codes, none last.
constexpr xmllex::LexemeType countOrder[] = {
    xmllex::LexemeType::OpenTag,       xmllex::LexemeType::CloseTag,
    xmllex::LexemeType::AttributeName, xmllex::LexemeType::AttributeValue,
    xmllex::LexemeType::InnerText,     xmllex::LexemeType::None,
};

}  // namespace

RecordWriter recordWriterFor(Format format) {
    switch (format) {
        case Format::Json: {
            return RecordWriter::Plain{xmllex::writeJsonRecord};
        }
        case Format::Tsv: {
            return RecordWriter::Plain{xmllex::writeTsvRecord};
        }
        case Format::Listing: {
            break;
        }
    }
    return RecordWriter::Plain{xmllex::writeListingRecord};
}

// Every format but TSV gets a JSON string. The pubsync comes before the return so that nothing is
// left behind in `out`.
std::string fileField(Format format, std::string_view name) {
    std::string field;
    xmllex::StringBuffer out(field);
    if (format == Format::Tsv) {
        xmllex::writeTsvText(out, name);
    } else {
        xmllex::writeJsonString(out, name);
    }
    out.pubsync();
    return field;
}

// The order of the tests matters: counting wins over names and formats, and only a form with no
// name and all kinds can do without the form. The other writers are given its address, so the form
// must outlive them and stay where it is.
RecordWriter recordWriterFor(const RecordForm& form) {
    if (form.count) {
        return {writeKindCode, &form};
    }
    if (!form.named && form.kinds == allKinds) {
        return recordWriterFor(form.format);
    }
    return {form.named ? writeNamedOfKinds : writerOfKinds(form.format), &form};
}

void KindCount::add(const char* bytes, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        // The cast keeps a byte above 127 from becoming a negative index, and the remainder keeps
        // any byte within the six counters.
        ++ofKind[static_cast<unsigned char>(bytes[k]) % 6];
    }
}

void KindCount::add(const KindCount& other) {
    for (std::size_t k = 0; k < 6; ++k) {
        ofKind[k] += other.ofKind[k];
    }
}

KindTally::int_type KindTally::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        const char byte = traits_type::to_char_type(c);
        counts_.add(&byte, 1);
    }
    return traits_type::not_eof(c);
}

// Counting cannot fall short, so the full count is returned.
std::streamsize KindTally::xsputn(const char_type* s, std::streamsize count) {
    counts_.add(s, static_cast<std::size_t>(count));
    return count;
}

// The total is the sum of the selected kinds only: 3 and 2 give 5, whatever the other counters
// hold.
std::string countsText(const RecordForm& form, const KindCount& counts, bool ofAll) {
    const bool named = form.named && !ofAll;
    std::uint64_t total = 0;
    std::string text;
    // the totals are told from one more document's counts without counting lines or blocks,
    // also when names are not shown
    if (form.format == Format::Json) {
        text = named   ? "{\"file\":" + form.file + ",\"counts\":{"
               : ofAll ? R"({"totals":true,"counts":{)"
                       : "{\"counts\":{";
    }
    if (form.format == Format::Listing && ofAll) {
        text = nameLine(totalsName, true);
    }
    bool first = true;
    const auto addRow = [&](std::string_view label, std::uint64_t n) {
        const std::string number = std::to_string(n);
        switch (form.format) {
            case Format::Json: {
                text += (first ? "\"" : ",\"") + std::string(label) + "\":" + number;
                break;
            }
            case Format::Tsv: {
                // With names on, a row is a.xml, label, 3; the totals row leaves the first field
                // empty and puts "all " before the label, so the number stays in the third column.
                text += (form.named ? (named ? form.file : "") + "\t" : "") +
                        (ofAll ? "all " : "") + std::string(label) + "\t" + number + "\n";
                break;
            }
            case Format::Listing: {
                text += number + "\t" + std::string(label) + "\n";
                break;
            }
        }
        first = false;
    };
    for (const xmllex::LexemeType type : countOrder) {
        if (isSelected(form, type)) {
            const std::uint64_t n = counts.ofKind[static_cast<std::size_t>(type)];
            addRow(xmllex::labelOf(type), n);
            total += n;
        }
    }
    if (form.format == Format::Json) {
        // The first brace closes the counts, which puts the total beside them and not among them;
        // the other formats add it as a last row.
        return text + "},\"total\":" + std::to_string(total) + "}\n";
    }
    addRow("total", total);
    return text;
}

// For counts, the columns must match the rows of countsText, including the file column in front
// when names are on.
std::string headerText(const RecordForm& form) {
    if (form.format != Format::Tsv) {
        return {};
    }
    const std::string file = form.named ? "file\t" : "";
    return file + (form.count ? "kind\tcount\n" : "kind\tposition\tline\tcolumn\tstart\ttext\n");
}

// Every heading but the first is set off by an empty line from the text before it.
std::string nameLine(std::string_view shownName, bool first) {
    return (first ? "==> " : "\n==> ") + std::string(shownName) + " <==\n";
}
