// Seeded, deterministic XML documents for the benchmarks and the listing comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xmllex::bench {

enum class Shape {
    Realistic,      // nested records, attributes, mixed content, comments, UTF-8, LF
    RealisticCrLf,  // the same with CR LF line ends
    OneLine,        // realistic content on one line, without a single line feed
    Blanks,         // small tags between long runs of spaces, tabs and line feeds
    Dense,          // <a/> back to back
    BigText,        // one element holding one huge text node
    Quotes,         // text and values full of both quote characters
    Soup,           // random characters that matter to the tokenizer: not XML at all
    Random,         // random bytes 0-255
};

// Every shape with its name, in the order the tables list them.
const std::vector<std::pair<Shape, std::string_view>>& shapes();
std::optional<Shape> shapeNamed(std::string_view name);

// A document of about `size` bytes (never less; well-formed XML except Soup and Random).
std::string generateDocument(Shape shape, std::size_t size, std::uint64_t seed);

}  // namespace xmllex::bench
