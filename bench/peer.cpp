// xmllex-peer: what a user would write instead of xmllex, on libexpat. Reads test.xml from
// the working directory and lists, in xmllex's seven-line record form: each start tag,
// then each of its attribute names and values; each run of character data that is not
// only blanks; each end tag. Numbers are expat's byte index, line and column of the event
// that completes the record. Output is fully buffered.
#include <expat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Collects output in a 1 MiB block and hands it to stdio in large writes. A failed write is
// remembered, not reported at once, so callers can put many pieces and ask failed() once at the
// end. Copying is disabled because two copies would each write out the same pending bytes.
class Output {
public:
    Output() : buffer_(std::size_t{1} << 20) {}
    ~Output() { flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    void put(std::string_view s) {
        // Compares with the room left instead of adding to used_, so a huge length cannot wrap
        // around. A piece larger than the whole buffer is written directly, after the flush that
        // keeps the bytes in order.
        if (s.size() > buffer_.size() - used_) {
            flush();
            if (s.size() > buffer_.size()) {
                failed_ |= std::fwrite(s.data(), 1, s.size(), stdout) != s.size();
                return;
            }
        }
        std::memcpy(buffer_.data() + used_, s.data(), s.size());
        used_ += s.size();
    }
    void put(long long value) {
        // A 64-bit value needs at most 20 characters, a sign and 19 digits. to_chars adds no
        // terminating zero, so the length comes from the end pointer.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    void flush() {
        failed_ |= std::fwrite(buffer_.data(), 1, used_, stdout) != used_;
        used_ = 0;
    }
    // fwrite may succeed by merely filling stdio's buffer, so stdout is flushed here to bring out
    // a late error. This does not write buffer_, so flush() must come first.
    bool failed() const { return failed_ || std::fflush(stdout) != 0; }

private:
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool failed_ = false;
};

struct Lister {
    XML_Parser parser = nullptr;
    Output out;
    std::string text;  // character data since the last tag

    // The numbers are asked of the parser at this moment, so this must run inside a handler. A
    // start tag and its attributes share one position, and a text run gets the position of the tag
    // that ended it.
    void record(std::string_view content, std::string_view type) {
        out.put("_______________________________________________\nText: ");
        out.put(content);
        out.put("\nType: ");
        out.put(type);
        out.put("\nPosition: ");
        out.put(static_cast<long long>(XML_GetCurrentByteIndex(parser)));
        out.put("\nLine number: ");
        out.put(static_cast<long long>(XML_GetCurrentLineNumber(parser)));
        out.put("\nSymbol number: ");
        out.put(static_cast<long long>(XML_GetCurrentColumnNumber(parser)));
        out.put("\n\n");
    }

    // Expat may deliver one run in several pieces, for instance around "&amp;", so the text is
    // joined until a tag arrives. A run of blanks is dropped; other runs keep their leading and
    // trailing blanks.
    void flushText() {
        if (text.find_first_not_of(" \t\r\n") != std::string::npos) {
            record(text, "inner text");
        }
        text.clear();
    }
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto& lister = *static_cast<Lister*>(data);
    // The pending text comes before this tag in the document, so it must be listed first.
    lister.flushText();
    lister.record(name, "open tag");
    // Expat passes names and values alternately in one array that ends with a null name, hence the
    // step of two.
    for (const XML_Char** p = attributes; *p != nullptr; p += 2) {
        lister.record(p[0], "attribute name");
        lister.record(p[1], "attribute value");
    }
}

// Expat reports an empty element such as <a/> as a start and an end, so it also gets a close tag
// record.
void XMLCALL onEnd(void* data, const XML_Char* name) {
    auto& lister = *static_cast<Lister*>(data);
    lister.flushText();
    lister.record(name, "close tag");
}

void XMLCALL onText(void* data, const XML_Char* s, int length) {
    // The characters are not zero-terminated, so the length has to be passed on.
    static_cast<Lister*>(data)->text.append(s, static_cast<std::size_t>(length));
}

}  // namespace

int main() {
    std::FILE* pFile = std::fopen("test.xml", "rb");
    if (pFile == nullptr) {
        std::fputs("Cannot open file test.xml!\n\n", stderr);
        return 1;
    }
    Lister lister;
    lister.parser = XML_ParserCreate(nullptr);
    XML_SetUserData(lister.parser, &lister);
    XML_SetElementHandler(lister.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(lister.parser, onText);

    constexpr int chunk = 1 << 20;
    bool done = false;
    int status = 0;
    while (!done) {
        // Reading straight into the parser's own buffer saves a copy. The buffer must be requested
        // anew before each XML_ParseBuffer call.
        void* pBuffer = XML_GetBuffer(lister.parser, chunk);
        const std::size_t count = std::fread(pBuffer, 1, chunk, pFile);
        // A short read marks the last block. If the file is an exact multiple of the chunk, one
        // more round reads zero bytes and tells the parser that the input is over.
        done = count < static_cast<std::size_t>(chunk);
        if (XML_ParseBuffer(lister.parser, static_cast<int>(count), done ? 1 : 0) ==
            XML_STATUS_ERROR) {
            std::fprintf(stderr, "xmllex-peer: %s at line %lu\n",
                         XML_ErrorString(XML_GetErrorCode(lister.parser)),
                         static_cast<unsigned long>(XML_GetCurrentLineNumber(lister.parser)));
            status = 1;
            break;
        }
    }
    std::fclose(pFile);
    XML_ParserFree(lister.parser);
    // The flush comes before failed(), which can then judge the whole output. Records made before
    // a parse error are written too.
    lister.out.flush();
    if (lister.out.failed()) {
        std::fputs("xmllex-peer: cannot write the listing\n", stderr);
        status = 1;
    }
    return status;
}
