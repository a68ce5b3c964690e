// xmllex: lists the lexemes of a document, test.xml in the working directory by default.
#include "command_line.hpp"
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

// A reader's message, which names the document, the same way.
void report(const std::string& msg) {
    std::fputs(msg.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

// The help or the version text on standard output: status 0, or 1 when it cannot be written.
int show(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        report(u"Cannot write to standard output!\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    const CommandLine commandLine = parseCommandLine(argc, argv);
    switch (commandLine.action) {
        case Action::Help: {
            return show(helpText);
        }
        case Action::Version: {
            return show(versionText);
        }
        case Action::UsageError: {
            std::fprintf(stderr, "%s\n%s\n", commandLine.usageError.c_str(), usageHint);
            return 2;
        }
        case Action::List: {
            break;
        }
    }
    std::vector<xmllex::Lexeme*> pLexemes;
    int status = 0;
    try {
        std::u16string xml =
            commandLine.standardInput ? readStandardInput() : readFile(commandLine.fileName);
        xmllex::splitIntoLexemes(pLexemes, std::move(xml));
        writeListing(pLexemes);
    } catch (const std::string& msg) {
        report(msg);
        status = 1;
    } catch (const char16_t* msg) {
        report(msg);
        status = 1;
    } catch (const std::bad_alloc&) {
        report(outOfMemory);
        status = 1;
    }
    xmllex::deleteLexemes(pLexemes);
    // a document from standard input has used it up: there is no key to wait for
    if (!commandLine.standardInput) {
        platform::pauseConsole();
    }
    return status;
}
