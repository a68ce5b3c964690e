// Lists a document of its own with the installed lexer library, both ways: fed in pieces
// to the tokenizer, and as a list of records.
#include <xmllex/characters.hpp>
#include <xmllex/document_text.hpp>
#include <xmllex/lexer.hpp>
#include <xmllex/listing.hpp>
#include <xmllex/tokenizer.hpp>

#include <iostream>
#include <string>
#include <vector>

int main() {
    const std::u16string wide = xmllex::textFromBytes("<a x='1'>hi</a>\n");
    const std::string text(wide.begin(), wide.end());
    xmllex::Tokenizer tokenizer;
    xmllex::KeptNumbers kept;  // the last record's digits, for the next
    auto write = [&kept](const xmllex::LexemeView<char>& lexeme) {
        xmllex::writeListingRecord(*std::cout.rdbuf(), lexeme, kept);
    };
    xmllex::feed(tokenizer, text.substr(0, 7), xmllex::sinkTo<char>(write));
    xmllex::feed(tokenizer, text.substr(7), xmllex::sinkTo<char>(write));
    xmllex::finish(tokenizer);

    std::vector<xmllex::Lexeme*> pLexemes;
    xmllex::splitIntoLexemes(pLexemes, wide);
    for (xmllex::Lexeme* pLexeme : pLexemes) {
        std::cout << pLexeme << '\n';
    }
    xmllex::deleteLexemes(pLexemes);
    std::cout << "':' is " << (xmllex::isNameSymbol(u':') ? "" : "not ") << "a name symbol\n";
    return std::cout ? 0 : 1;
}
