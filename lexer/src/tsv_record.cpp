// The tab-separated form of one lexeme record.
#include "xmllex/tsv_record.hpp"
#include "char_table.hpp"
#include "record_block.hpp"
#include "record_parts.hpp"
#include "text_run.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace xmllex {

namespace {

// The most bytes of a record before its text: its label and four numbers, each after a
// tab, and the tab before the text.
constexpr std::size_t beforeText = RecordBlock::labelRoom + 4 * (1 + RecordBlock::numberRoom) + 1;

// The label and the tab after it: at most 16 bytes, one block.
constexpr std::size_t labelFieldRoom = 16;
constexpr auto labelFields = record_parts::aroundEachLabel<labelFieldRoom>("", "\t");

// A byte, or each byte of a word, put in as it is.
bool isPlain(char c) { return !chars::is(c, chars::TsvEscaped); }
constexpr auto plainWord = [](const char* p, auto word) {
    return text_run::isPlainTsvWord<decltype(word)>(p);
};

// An escape is two bytes.
constexpr std::size_t stepRoom = 2;

void putText(RecordBlock& block, std::string_view text) {
    const auto plainEnd = [](std::string_view bytes, std::size_t from, std::size_t limit) {
        while (from < limit && isPlain(bytes[from])) {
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

// The label, the numbers and the tab before the text, from p on.
char* putBeforeText(char* p, const LexemeView<char>& lexeme, KeptNumbers& kept) {
    p = record_parts::putFixed(p, record_parts::ofKind(labelFields, lexeme.type));
    p = decimal::putNumber(p, lexeme.position, kept.position);
    *p++ = '\t';
    p = decimal::putNumber(p, lexeme.lineNumber, kept.line);
    *p++ = '\t';
    p = decimal::putNumber(p, lexeme.symbolNumber, kept.column);
    *p++ = '\t';
    p = decimal::putNumber(p, lexeme.start, kept.start);
    *p++ = '\t';
    return p;
}

}  // namespace

bool writeTsvRecord(std::streambuf& out, const LexemeView<char>& lexeme, KeptNumbers& kept) {
    const std::string_view text = lexeme.text;
    RecordBlock block(out, beforeText + stepRoom * text.size() + 1);
    // the block, in place or not, has room for what goes before the text
    block.moveTo(putBeforeText(block.at(), lexeme, kept));
    std::size_t plain = 0;
    if (block.inPlace()) {
        plain = putPlainStart(block.at(), text, plainWord, isPlain);
        block.moveTo(block.at() + plain);
    }
    if (plain < text.size()) {
        putText(block, text.substr(plain));
    }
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
