// json_line: writes standard input's bytes as the text of one record in the JSON form, so
// that a test can read the line back with another JSON reader. The record's other fields
// are fixed: an inner text at position 5, line 0, column 5, start 1.
#include "xmllex/json_record.hpp"
#include "xmllex/lexer.hpp"

#include <iostream>
#include <iterator>
#include <string>

int main() {
    std::cin >> std::noskipws;
    const std::string bytes(std::istreambuf_iterator<char>(std::cin), {});
    const xmllex::LexemeView<char> lexeme{xmllex::LexemeType::InnerText, bytes, 5, 0, 5, 1};
    const bool written = xmllex::writeJsonRecord(*std::cout.rdbuf(), lexeme);
    return written && std::cout.flush() ? 0 : 1;
}
