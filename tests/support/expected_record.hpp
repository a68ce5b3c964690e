// Records of the listing as the tests expect them, built from their parts, and the
// documents that give them.
#pragma once

#include <cstddef>
#include <string>

// The line that starts every record, without its line feed.
inline const std::string recordSeparator(47, '_');

// A number of a record, from whichever integer a test works it out in.
struct RecordNumber {
    RecordNumber(int value) : digits(std::to_string(value)) {}
    RecordNumber(std::size_t value) : digits(std::to_string(value)) {}
    RecordNumber(std::int64_t value) : digits(std::to_string(value)) {}

    std::string digits;
};

// One record as the program lists it: its six lines, then the empty line after it.
inline std::string record(const std::string& text, const std::string& label,
                          const RecordNumber& position, const RecordNumber& line,
                          const RecordNumber& column) {
    return recordSeparator + "\nText: " + text + "\nType: " + label +
           "\nPosition: " + position.digits + "\nLine number: " + line.digits +
           "\nSymbol number: " + column.digits + "\n\n";
}

// A document made of `part`, `times` over.
inline std::string repeat(const std::string& part, std::size_t times) {
    std::string whole;
    whole.reserve(part.size() * times);
    for (std::size_t k = 0; k < times; ++k) {
        whole += part;
    }
    return whole;
}

// The document with each line feed preceded by a carriage return, as written on Windows.
inline std::string withCrLf(const std::string& document) {
    std::string converted;
    for (const char c : document) {
        if (c == '\n') {
            converted += '\r';
        }
        converted += c;
    }
    return converted;
}
