// xmllex: lists the lexemes of test.xml in the working directory.
#include "output.hpp"
#include "platform.hpp"
#include "reader.hpp"
#include "xmllex/lexer.hpp"

#include <cstdio>
#include <new>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char16_t* cannotWrite = u"Cannot write the listing!\n";
constexpr const char16_t* outOfMemory = u"Not enough memory!\n";

// Every record with an empty line after it, then one flush.
void writeListing(const std::vector<xmllex::Lexeme*>& pLexemes) {
    BlockOutput buffer(stdout);
    std::ostream out(&buffer);
    const std::size_t count = pLexemes.size();
    for (std::size_t i = 0; i < count && out; ++i) {
        out << pLexemes[i];
        // the empty line straight into the buffer: a failed write shows at the flush
        buffer.sputc('\n');
    }
    out.flush();
    if (!out) {
        throw cannotWrite;
    }
}

// The message, which ends in its own line feed, then a line end. Allocates nothing, so
// that it works when memory has run out.
void report(const char16_t* msg) {
    for (const char16_t* p = msg; *p != u'\0'; ++p) {
        std::fputc(static_cast<unsigned char>(*p), stderr);
    }
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace

int main() {
    std::vector<xmllex::Lexeme*> pLexemes;
    int status = 0;
    try {
        std::u16string xml = readFile("test.xml");
        xmllex::splitIntoLexemes(pLexemes, std::move(xml));
        writeListing(pLexemes);
    } catch (const char16_t* msg) {
        report(msg);
        status = 1;
    } catch (const std::bad_alloc&) {
        report(outOfMemory);
        status = 1;
    }
    xmllex::deleteLexemes(pLexemes);
    platform::pauseConsole();
    return status;
}
