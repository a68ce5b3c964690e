// Lists a document of its own with the installed lexer library.
#include <xmllex/lexer.hpp>
#include <xmllex/tokenizer_parts.hpp>

#include <iostream>
#include <vector>

int main() {
    std::vector<xmllex::Lexeme*> pLexemes;
    xmllex::splitIntoLexemes(pLexemes, u"<a x='1'>hi</a>\n");
    for (xmllex::Lexeme* pLexeme : pLexemes) {
        std::cout << pLexeme << '\n';
    }
    xmllex::deleteLexemes(pLexemes);
    std::cout << "':' is " << (xmllex::isNameSymbol(u':') ? "" : "not ") << "a name symbol\n";
    return std::cout ? 0 : 1;
}
