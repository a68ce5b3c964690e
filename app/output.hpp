// Standard output through one large buffer that is flushed only when asked.
#pragma once

#include "command_line.hpp"
#include "record_writer.hpp"
#include "xmllex/block_buffer.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <streambuf>
#include <string>
#include <string_view>

// A stream buffer over a C stream that hands it large blocks. A failed write makes every
// later one fail too, so the stream that uses it turns bad and stays bad.
class BlockOutput : public xmllex::BlockBuffer {
public:
    explicit BlockOutput(std::FILE* pFile);
    ~BlockOutput() override;

protected:
    std::span<char> nextBlock(std::span<const char> written) override;
    int sync() override;

private:
    std::FILE* pFile_;
    std::unique_ptr<char[]> buffer_;  // uninitialised: only what is written is touched
};

// The record writer of a format. Every writer of records, the one after another and any
// other, asks here, so that all write a format alike.
RecordWriter recordWriterFor(Format format);

// What the records of one document look like: the format, the kinds that are written, and
// the field that names the file, when names are shown.
struct RecordForm {
    Format format = Format::Listing;
    unsigned kinds = allKinds;
    bool count = false;  // one byte a record, its kind's code, for a KindCount to count
    bool named = false;
    std::string file;  // the name as the format writes it: a JSON string, a TSV field
};

// The file's name as the form's field holds it: a JSON string (the text's own rule, a
// broken UTF-8 sequence as U+FFFD) or a tab-separated field (escaped as a text is).
std::string fileField(Format format, std::string_view name);

// The writer of the records of `form`, which must outlive it.
RecordWriter recordWriterFor(const RecordForm& form);

// The records of each kind, counted from the bytes a counting form writes.
struct KindCount {
    std::uint64_t ofKind[6] = {};

    void add(const char* bytes, std::size_t count);
    void add(const KindCount& other);
};

// A stream buffer that counts the kinds of the bytes a counting form writes into it.
class KindTally : public std::streambuf {
public:
    explicit KindTally(KindCount& counts) : counts_(counts) {}

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* s, std::streamsize count) override;

private:
    KindCount& counts_;
};

// The counts of a document, or with `ofAll` the totals of all, in the form's format: a line
// a kind, the count, a tab and the label, then the total, the totals under the name line of
// `totalsName`; an object with "counts" and "total", the totals' with "totals":true first;
// or tab-separated rows of kind and count, the totals' kinds starting "all " (and their
// file field empty when names are shown).
std::string countsText(const RecordForm& form, const KindCount& counts, bool ofAll);

// What the name line of the totals shows: no file's shown name, which would be quoted for
// its blank, as "standard input" is no file's either.
inline constexpr std::string_view totalsName = "all documents";

// What goes before the first record: the tab-separated form's header line, or nothing.
std::string headerText(const RecordForm& form);

// The line before a document's records in the listing when names are shown, as `head`
// writes it, with an empty line before it after the first document.
std::string nameLine(std::string_view shownName, bool first);
