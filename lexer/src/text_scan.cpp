// The text scan of the program's bytes, chosen once by what the processor has.
#include "text_run.hpp"

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <string_view>

namespace xmllex::text_run {

namespace {

#if XMLLEX_TEXT_RUN_WIDE
// Whole blocks of `Blocks` first, then the rest as SSE2 finds it. Kept inline in each
// function made for Blocks' instructions, so that its comparisons are inline there too.
template <typename Blocks>
[[gnu::always_inline]] inline std::size_t endOfTextIn(const char* text, std::size_t size,
                                                      std::size_t i, char quote) {
    for (; i + Blocks::bytes <= size; i += Blocks::bytes) {
        const auto m = Blocks::textMarks(text + i, quote);
        if (m != 0) {
            return i + static_cast<std::size_t>(std::countr_zero(m));
        }
    }
    return endOfText<Sse2>(text, size, i, quote);
}

[[gnu::target("avx2")]] std::size_t endOfTextAvx2(const char* text, std::size_t size, std::size_t i,
                                                  char quote) {
    return endOfTextIn<Avx2>(text, size, i, quote);
}

[[gnu::target("avx2,avx512bw")]] std::size_t endOfTextAvx512(const char* text, std::size_t size,
                                                             std::size_t i, char quote) {
    return endOfTextIn<Avx512>(text, size, i, quote);
}
#endif

std::size_t endOfTextPortable(const char* text, std::size_t size, std::size_t i, char quote) {
    return endOfText<Portable>(text, size, i, quote);
}

#if XMLLEX_TEXT_RUN_SSE2
std::size_t endOfTextSse2(const char* text, std::size_t size, std::size_t i, char quote) {
    return endOfText<Sse2>(text, size, i, quote);
}
#endif

// Whether the processor has what `scan` needs; the build is known to have its function.
bool hasScan(Scan scan) {
#if XMLLEX_TEXT_RUN_WIDE
    switch (scan) {
        case Scan::Avx2: {
            return __builtin_cpu_supports("avx2") != 0;
        }
        case Scan::Avx512: {
            return __builtin_cpu_supports("avx512bw") != 0;
        }
        case Scan::Portable:
        case Scan::Sse2: {
            break;
        }
    }
#endif
    static_cast<void>(scan);
    return true;
}

// The scan XMLLEX_SCAN names, or the widest.
Scan askedScan() {
    const char* const asked = std::getenv("XMLLEX_SCAN");
    const std::string_view name = asked == nullptr ? "" : asked;
    if (name == "portable") {
        return Scan::Portable;
    }
    if (name == "sse2") {
        return Scan::Sse2;
    }
    return name == "avx2" ? Scan::Avx2 : Scan::Avx512;
}

// The scan asked for when the build and the processor have it, else the next narrower.
Scan scanToUse() {
    auto scan = static_cast<int>(askedScan());
    while (scan > 0 && endOfTextBy(static_cast<Scan>(scan)) == nullptr) {
        --scan;
    }
    return static_cast<Scan>(scan);
}

}  // namespace

EndOfText endOfTextBy(Scan scan) {
    if (!hasScan(scan)) {
        return nullptr;
    }
    switch (scan) {
        case Scan::Avx512: {
#if XMLLEX_TEXT_RUN_WIDE
            return endOfTextAvx512;
#else
            return nullptr;
#endif
        }
        case Scan::Avx2: {
#if XMLLEX_TEXT_RUN_WIDE
            return endOfTextAvx2;
#else
            return nullptr;
#endif
        }
        case Scan::Sse2: {
#if XMLLEX_TEXT_RUN_SSE2
            return endOfTextSse2;
#else
            return nullptr;
#endif
        }
        case Scan::Portable: {
            break;
        }
    }
    return endOfTextPortable;
}

Scan chosenScan() {
    static const Scan scan = scanToUse();
    return scan;
}

EndOfText chosenEndOfText() {
    static const EndOfText function = endOfTextBy(chosenScan());
    return function;
}

}  // namespace xmllex::text_run
