// Seeded, deterministic XML documents for the benchmarks and the listing comparisons.
#include "generator.hpp"

#include <array>
#include <utility>

namespace xmllex::bench {

namespace {

// xorshift64*: fast, and the same sequence on every machine.
class Rng {
public:
    // The odd multiplier spreads neighbouring seeds over distant states, and the added constant
    // keeps seed 0 from giving state 0.
    explicit Rng(std::uint64_t seed)
        : state_(seed * 0x9E3779B97F4A7C15ULL + 0x2545F4914F6CDD1DULL) {
        // Zero is a fixed point of the shifts and xors below: from it, next() would return 0
        // forever.
        if (state_ == 0) {
            state_ = 1;
        }
    }
    std::uint64_t next() {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // 0 <= result < bound
    std::size_t below(std::size_t bound) {
        // Uses the upper half of the product, whose bits are better mixed than the lowest ones.
        // The bound must not be zero.
        return static_cast<std::size_t>((next() >> 32) % bound);
    }
    // below(100) gives 0 to 99, so percent(10) holds for the ten values 0 to 9.
    bool percent(std::size_t chance) { return below(100) < chance; }
    template <typename T, std::size_t N>
    const T& pick(const std::array<T, N>& items) {
        return items[below(N)];
    }

private:
    std::uint64_t state_;
};

// These go unescaped into text and comments, so a new entry must be legal in both: no '<', no bare
// '&' and no double hyphen. The non-ASCII words put multi-byte UTF-8 into the documents.
constexpr std::array<std::string_view, 40> words = {
    "the",    "of",     "and",     "record",  "value",  "delivery", "order",   "customer",
    "price",  "river",  "north",   "quality", "report", "annual",   "summary", "data",
    "export", "feed",   "account", "balance", "item",   "shipping", "status",  "pending",
    "café",   "Müller", "naïve",   "Привет",  "мир",    "東京",     "Zürich",  "résumé",
    "2024",   "42",     "3.14",    "A-17",    "x_y",    "&amp;",    "(note)",  "yes,"};
// The prefix in x:ref is declared on the catalog element that Realistic writes, so these names
// need that root around them.
constexpr std::array<std::string_view, 16> elementNames = {
    "book",  "author", "title",   "price", "item",  "name",   "value", "entry",
    "notes", "x:ref",  "address", "city",  "phone", "record", "date",  "описание"};
// attributes() splits this list into three groups of three and a last single name. A change of its
// length needs a change of the index formula there.
constexpr std::array<std::string_view, 10> attributeNames = {
    "id", "lang", "type", "ref", "xml:lang", "currency", "date", "status", "code", "n"};
// Written between either kind of quote without escaping, so no value may contain a quote, '<' or
// '&'.
constexpr std::array<std::string_view, 12> attributeValues = {
    "bk101", "en",    "USD",   "2024-05-17T09:30:00Z", "active", "17",
    "3.5",   "ru-RU", "a b c", "Zürich, Schweiz",      "x:y",    "",
};

class Writer {
public:
    // The extra 4096 bytes leave room for the last piece, since the shapes check the size before
    // adding a piece and may run past it. A longer overrun just makes the string grow.
    Writer(std::uint64_t seed, std::size_t size) : rng_(seed) { out_.reserve(size + 4096); }

    Rng& rng() { return rng_; }
    std::string& out() { return out_; }
    void put(std::string_view s) { out_.append(s); }
    void put(char c) { out_.push_back(c); }

    void words(std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            if (k > 0) {
                put(' ');
            }
            // Qualified because inside this class the plain name means the method, not the array.
            put(rng_.pick(xmllex::bench::words));
        }
    }

    // Hands the text over without copying it, so this must be the last use of the writer.
    std::string take() { return std::move(out_); }

private:
    Rng rng_;
    std::string out_;
};

// Records nested a few levels deep, the way data dumps and feeds look.
class Realistic {
public:
    // Keeps a reference to the writer and a view of the line end, so both must outlive this
    // object.
    Realistic(Writer& w, std::string_view lineEnd, bool indent)
        : w_(w), lineEnd_(lineEnd), indent_(indent) {}

    void document(std::size_t size) {
        w_.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
        w_.put(lineEnd_);
        w_.put("<!-- exported records -->");
        w_.put(lineEnd_);
        w_.put("<catalog xmlns:x='urn:example:records'>");
        w_.put(lineEnd_);
        // The size is checked between top-level elements, so the document can pass it by as much
        // as one whole tree. A very small size gives a catalog with no records.
        while (w_.out().size() + 12 < size) {
            element(1, true);
        }
        w_.put("</catalog>");
        w_.put(lineEnd_);
    }

private:
    void startLine(int depth) {
        if (indent_) {
            w_.out().append(static_cast<std::size_t>(depth) * 2, ' ');
        }
    }

    void attributes() {
        Rng& rng = w_.rng();
        // Half of the tags get no attributes, the others one to four.
        const std::size_t count = rng.percent(50) ? 0 : 1 + rng.below(4);
        for (std::size_t k = 0; k < count; ++k) {
            const char quote = rng.percent(60) ? '"' : '\'';
            w_.put(' ');
            // Each k draws from its own group: 0 to 2 for k = 0, 3 to 5 for k = 1, 6 to 8 for k =
            // 2, and index 9 for k = 3. More than four attributes would read past the array.
            w_.put(attributeNames[k * 3 + rng.below(k < 3 ? 3 : 1)]);  // no name twice
            w_.put('=');
            w_.put(quote);
            w_.put(rng.pick(attributeValues));
            w_.put(quote);
        }
    }

    void open(std::string_view name) {
        w_.put('<');
        w_.put(name);
        attributes();
        w_.put('>');
    }

    void close(std::string_view name) {
        w_.put("</");
        w_.put(name);
        w_.put('>');
    }

    // Writes one random element with its indentation and line end, calling itself for children.
    // The order of the random draws is part of the result: adding or moving one changes the rest
    // of the document for the same seed.
    void element(int depth, bool container) {
        Rng& rng = w_.rng();
        const std::string_view name = rng.pick(elementNames);
        startLine(depth);
        // Draws give 0 to 99, so 100 skips the leaf, empty, mixed and comment cases. Top-level
        // elements, called with depth 1, therefore become containers.
        const std::size_t kind = container ? 100 : rng.below(100);
        if (kind < 55) {  // a leaf with text
            open(name);
            w_.words(1 + rng.below(30));
            close(name);
        } else if (kind < 65) {  // an empty element
            w_.put('<');
            w_.put(name);
            attributes();
            w_.put("/>");
        } else if (kind < 75) {  // mixed content
            open("p");
            w_.words(1 + rng.below(10));
            w_.put(" <b>");
            w_.words(1 + rng.below(3));
            w_.put("</b> ");
            w_.words(1 + rng.below(10));
            close("p");
        } else if (kind < 78) {
            w_.put("<!-- ");
            w_.words(2 + rng.below(5));
            w_.put(" -->");
        } else if (depth < 5) {  // a container of further elements
            open(name);
            w_.put(lineEnd_);
            const std::size_t children = 1 + rng.below(6);
            for (std::size_t k = 0; k < children; ++k) {
                element(depth + 1, false);
            }
            startLine(depth);
            close(name);
        } else {
            open(name);
            w_.words(1);
            close(name);
        }
        w_.put(lineEnd_);
    }

    Writer& w_;
    std::string_view lineEnd_;
    bool indent_;
};

void blanks(Writer& w, std::size_t length) {
    Rng& rng = w.rng();
    for (std::size_t k = 0; k < length; ++k) {
        // Gives about 80% spaces, 12% tabs and 8% line feeds.
        const std::size_t r = rng.below(100);
        w.put(r < 80 ? ' ' : r < 92 ? '\t' : '\n');
    }
}

void blankRuns(Writer& w, std::size_t size) {
    Rng& rng = w.rng();
    w.put("<runs>\n");
    while (w.out().size() + 8 < size) {
        // Between 1024 and 33791 blanks, so one run alone can pass a small requested size.
        blanks(w, 1024 + rng.below(32 * 1024));
        // blanks inside the tag too: around '=', before '>'
        w.put("<e");
        // At least one blank is needed here, or the tag would read "<en" and the attribute name
        // would merge into the element name. One tag in ten may get up to 4096 blanks, the others
        // one to four.
        blanks(w, 1 + rng.below(rng.percent(10) ? 4096 : 4));
        w.put("n");
        blanks(w, rng.below(3));
        w.put("=");
        blanks(w, rng.below(3));
        w.put("'v'");
        blanks(w, rng.below(rng.percent(10) ? 4096 : 3));
        w.put(">");
        w.words(1 + rng.below(3));
        w.put("</e>");
    }
    w.put("</runs>\n");
}

void dense(Writer& w, std::size_t size) {
    w.put("<r>");
    // The 5 is the length of the closing tag with its line feed, so the result is never shorter
    // than the size. For size 21 the loop stops at 19 bytes and the document has 24.
    while (w.out().size() + 5 < size) {
        w.put("<a/>");
    }
    w.put("</r>\n");
}

void bigText(Writer& w, std::size_t size) {
    Rng& rng = w.rng();
    w.put("<text>");
    std::size_t lineStart = w.out().size();
    while (w.out().size() + 8 < size) {
        w.put(rng.pick(words));
        // Counts bytes, not characters, and breaks after the word that passes 72. The longest word
        // takes 12 bytes, so a full line has 73 to 85 bytes before its line feed.
        if (w.out().size() - lineStart > 72) {
            w.put('\n');
            lineStart = w.out().size();
        } else {
            w.put(' ');
        }
    }
    w.put("</text>\n");
}

// Text full of both quote characters, some right before '>'; one value holding the
// other quote.
void quotes(Writer& w, std::size_t size) {
    static constexpr std::array<std::string_view, 10> pieces = {
        "\"it's\"", "'quoted'",           "say \"hi\"",    "don't",  "\"\"",
        "''",       "O'Brien's \"best\"", "'a' \"b\" 'c'", "\"x\">", "it's \"fine\">'"};
    Rng& rng = w.rng();
    w.put("<quotes>\n");
    while (w.out().size() + 12 < size) {
        // Each value holds the kind of quote that does not delimit it, which keeps the tag
        // well-formed without escapes.
        w.put(rng.percent(50) ? "<q a=\"it's\">" : "<q b='say \"hi\"'>");
        const std::size_t count = 4 + rng.below(13);
        for (std::size_t k = 0; k < count; ++k) {
            w.put(rng.pick(pieces));
            w.put(' ');
        }
        w.put("</q>\n");
    }
    w.put("</quotes>\n");
}

void soup(Writer& w, std::size_t size) {
    // Repeating a character raises its odds: '<' stands here three times and is drawn three times
    // as often as 'x'. Bytes are drawn singly, so a valid multi-byte sequence arises just by
    // chance.
    static constexpr std::string_view alphabet =
        "<<<>>>///===\"\"\"'''    \t\n\n\r?!abcxyzAZ09_-.:&;"
        "\xC3\xA9\xD0\x96\x80\xFF";
    Rng& rng = w.rng();
    while (w.out().size() < size) {
        w.put(alphabet[rng.below(alphabet.size())]);
    }
}

void randomBytes(Writer& w, std::size_t size) {
    Rng& rng = w.rng();
    while (w.out().size() < size) {
        // One draw supplies eight bytes, lowest first, by shifting, so the output does not depend
        // on the machine's byte order. The length is rounded up to a multiple of eight: size 10
        // gives 16 bytes.
        const std::uint64_t r = rng.next();
        for (int k = 0; k < 8; ++k) {
            w.put(static_cast<char>((r >> (8 * k)) & 0xFF));
        }
    }
}

}  // namespace

// These names are what shapeNamed accepts and what the benchmark names end in, so renaming one
// changes both. A new Shape needs an entry here and a case in generateDocument.
const std::vector<std::pair<Shape, std::string_view>>& shapes() {
    static const std::vector<std::pair<Shape, std::string_view>> all = {
        {Shape::Realistic, "realistic"}, {Shape::RealisticCrLf, "realistic-crlf"},
        {Shape::OneLine, "one-line"},    {Shape::Blanks, "blanks"},
        {Shape::Dense, "dense"},         {Shape::BigText, "big-text"},
        {Shape::Quotes, "quotes"},       {Shape::Soup, "soup"},
        {Shape::Random, "random"}};
    return all;
}

// The match is exact and case-sensitive; an unknown name gives an empty optional.
std::optional<Shape> shapeNamed(std::string_view name) {
    for (const auto& [shape, shapeName] : shapes()) {
        if (shapeName == name) {
            return shape;
        }
    }
    return std::nullopt;
}

// The same shape, size and seed give the same bytes, since the seeded generator in the Writer is
// the one source of chance.
std::string generateDocument(Shape shape, std::size_t size, std::uint64_t seed) {
    Writer w(seed, size);
    switch (shape) {
        case Shape::Realistic:
            Realistic(w, "\n", true).document(size);
            break;
        case Shape::RealisticCrLf:
            Realistic(w, "\r\n", true).document(size);
            break;
        case Shape::OneLine:
            Realistic(w, "", false).document(size);
            break;
        case Shape::Blanks:
            blankRuns(w, size);
            break;
        case Shape::Dense:
            dense(w, size);
            break;
        case Shape::BigText:
            bigText(w, size);
            break;
        case Shape::Quotes:
            quotes(w, size);
            break;
        case Shape::Soup:
            soup(w, size);
            break;
        case Shape::Random:
            randomBytes(w, size);
            break;
    }
    return w.take();
}

}  // namespace xmllex::bench
