// The tab-separated form of one lexeme record.
#include "xmllex/tsv_record.hpp"
#include "char_table.hpp"
#include "record_block.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace xmllex {

namespace {

// The most bytes of a record before its text: its label and four numbers, each after a
// tab, and the tab before the text.
constexpr std::size_t beforeText = RecordBlock::labelRoom + 4 * (1 + RecordBlock::numberRoom) + 1;

// An escape is two bytes.
constexpr std::size_t stepRoom = 2;

void putText(RecordBlock& block, std::string_view text) {
    const auto plainEnd = [](std::string_view bytes, std::size_t from, std::size_t limit) {
        while (from < limit && !chars::is(bytes[from], chars::TsvEscaped)) {
            ++from;
        }
        return from;
    };
    const auto putEscaped = [](RecordBlock& into, std::string_view bytes, std::size_t at) {
        const char c = bytes[at];
        into.put('\\');
        into.put(c == '\t' ? 't' : c == '\n' ? 'n' : c == '\r' ? 'r' : '\\');
        return at + 1;
    };
    putRuns(block, text, stepRoom, plainEnd, putEscaped);
}

}  // namespace

bool writeTsvRecord(std::streambuf& out, const LexemeView<char>& lexeme, KeptNumbers& kept) {
    RecordBlock block(out, beforeText + stepRoom * lexeme.text.size() + 1);
    block.put(labelOf(lexeme.type));
    block.put('\t');
    block.putNumber(lexeme.position, kept.position);
    block.put('\t');
    block.putNumber(lexeme.lineNumber, kept.line);
    block.put('\t');
    block.putNumber(lexeme.symbolNumber, kept.column);
    block.put('\t');
    block.putNumber(lexeme.start, kept.start);
    block.put('\t');
    putText(block, lexeme.text);
    block.reserve(1);
    block.put('\n');
    return block.finish();
}

bool writeTsvRecord(std::streambuf& out, const LexemeView<char>& lexeme) {
    KeptNumbers kept;
    return writeTsvRecord(out, lexeme, kept);
}

bool writeTsvText(std::streambuf& out, std::string_view text) {
    RecordBlock block(out, stepRoom * text.size());
    putText(block, text);
    return block.finish();
}

}  // namespace xmllex
