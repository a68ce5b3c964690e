// xmllex-gen SHAPE SIZE [SEED] > FILE: writes one generated document to standard output.
// SIZE is in bytes, with an optional K or M suffix (KiB, MiB).
#include "generator.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: xmllex-gen SHAPE SIZE[K|M] [SEED] > FILE\nshapes:", stderr);
        for (const auto& entry : xmllex::bench::shapes()) {
            std::fprintf(stderr, " %.*s", static_cast<int>(entry.second.size()),
                         entry.second.data());
        }
        std::fputs("\n", stderr);
        return 2;
    }
    const auto shape = xmllex::bench::shapeNamed(argv[1]);
    if (!shape) {
        std::fprintf(stderr, "xmllex-gen: unknown shape %s\n", argv[1]);
        return 2;
    }
    char* end = nullptr;
    std::size_t size = std::strtoull(argv[2], &end, 10);
    if (*end == 'K') {
        size <<= 10;
    } else if (*end == 'M') {
        size <<= 20;
    }
    const std::uint64_t seed = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
    const std::string document = xmllex::bench::generateDocument(*shape, size, seed);
    if (std::fwrite(document.data(), 1, document.size(), stdout) != document.size() ||
        std::fflush(stdout) != 0) {
        std::fputs("xmllex-gen: cannot write the document\n", stderr);
        return 1;
    }
    return 0;
}
