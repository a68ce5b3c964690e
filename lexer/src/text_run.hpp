// Where a run of inner text or of a value ends, and where a run of blanks or of name symbols
// does, found a block of characters at a time: the tokenizer's fast scanners, and the JSON
// and tab-separated writers' tests of a word of plain bytes. Each finds what the character
// table defines.
#pragma once

#include "char_table.hpp"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define XMLLEX_TEXT_RUN_SSE2 1
#endif

// Wider blocks on an x86 processor that has them, in functions made for those instructions
// alone and called only once the processor is known to have them.
#if XMLLEX_TEXT_RUN_SSE2 && (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#include <immintrin.h>
#define XMLLEX_TEXT_RUN_WIDE 1
#endif

namespace xmllex::text_run {

// Whether c ends a run of a value or inner text: a text end, or `quote`, the quote that
// closes the value ('<' again for inner text, which quotes never end).
template <typename Char>
constexpr bool endsText(Char c, Char quote) {
    return chars::isTextEnd(c) || c == quote;
}

// Whether c ends a run of blanks: anything but a line blank.
template <typename Char>
constexpr bool endsBlanks(Char c) {
    return !chars::isLineBlank(c);
}

template <typename Char>
constexpr bool endsName(Char c) {
    return !chars::is(c, chars::Name);
}

// The classes a block at a time. Each of the `...Marks` gives a bit for each byte of the
// `bytes` from p on, set for every byte of a character that ends the run, the first byte
// lowest.
struct Portable {
    static constexpr std::size_t bytes = 16;

    template <typename Char>
    static std::uint32_t textMarks(const Char* p, Char quote) {
        return marks(p, [quote](Char c) { return endsText(c, quote); });
    }
    template <typename Char>
    static std::uint32_t blankMarks(const Char* p) {
        return marks(p, [](Char c) { return endsBlanks(c); });
    }
    template <typename Char>
    static std::uint32_t nameMarks(const Char* p) {
        return marks(p, [](Char c) { return endsName(c); });
    }

private:
    // a loop without branches, which a compiler may turn into vector steps of its own
    template <typename Char, typename Ends>
    static std::uint32_t marks(const Char* p, Ends ends) {
        constexpr std::uint32_t charBits = (1U << sizeof(Char)) - 1;
        std::uint32_t m = 0;
        for (std::size_t k = 0; k < bytes / sizeof(Char); ++k) {
            m |= (ends(p[k]) ? charBits : 0U) << (k * sizeof(Char));
        }
        return m;
    }
};

#if XMLLEX_TEXT_RUN_SSE2
// SSE2, which every x86-64 processor has: 16 bytes compared at once. Wider registers pay
// little for names and blanks, whose runs mostly end within the first 16 bytes.
struct Sse2 {
    static constexpr std::size_t bytes = 16;

    // The members of the table's TextEnd (chars::isTextEnd), and the quote.
    template <typename Char>
    static std::uint32_t textMarks(const Char* p, Char quote) {
        const __m128i v = load(p);
        const __m128i ends = _mm_or_si128(_mm_or_si128(equal(v, Char{'\n'}), equal(v, Char{'<'})),
                                          _mm_or_si128(equal(v, Char{'>'}), equal(v, quote)));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(ends));
    }
    // Anything but the members of the table's LineBlank (chars::isLineBlank).
    template <typename Char>
    static std::uint32_t blankMarks(const Char* p) {
        const __m128i v = load(p);
        const __m128i blanks = _mm_or_si128(equal(v, Char{' '}), equal(v, Char{'\t'}));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(blanks)) ^ 0xFFFFU;
    }
    // Anything but the table's Name, by ranges: for bytes, ASCII letters and digits, '_',
    // '-', '.', ':' and every byte from 0x80 on. 16-bit characters, whose class holds
    // letters above 255, go a character at a time.
    template <typename Char>
    static std::uint32_t nameMarks(const Char* p) {
        if constexpr (sizeof(Char) == 1) {
            const __m128i v = load(p);
            // '-' '.' '/' digits ':' are 0x2D to 0x3A, of which '/' is no name symbol
            const __m128i punctuationAndDigits =
                _mm_andnot_si128(equal(v, Char{'/'}), within(v, 0x2D, 0x3A));
            const __m128i letters = within(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
            const __m128i high = _mm_cmplt_epi8(v, _mm_setzero_si128());  // 0x80 and on
            const __m128i names = _mm_or_si128(_mm_or_si128(punctuationAndDigits, letters),
                                               _mm_or_si128(high, equal(v, Char{'_'})));
            return static_cast<std::uint32_t>(_mm_movemask_epi8(names)) ^ 0xFFFFU;
        } else {
            return Portable::nameMarks(p);
        }
    }

private:
    // Bytes from `low` to `high`: v - low, taken as unsigned, is at most high - low.
    static __m128i within(__m128i v, char low, char high) {
        const __m128i offset = _mm_sub_epi8(v, _mm_set1_epi8(low));
        const __m128i span = _mm_set1_epi8(static_cast<char>(high - low));
        return _mm_cmpeq_epi8(_mm_min_epu8(offset, span), offset);
    }
    template <typename Char>
    static __m128i load(const Char* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    template <typename Char>
    static __m128i equal(__m128i v, Char c) {
        if constexpr (sizeof(Char) == 1) {
            return _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(c)));
        } else {
            return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(c)));
        }
    }
};
#endif

#if XMLLEX_TEXT_RUN_WIDE
// AVX2: 32 bytes of a text compared at once, for the bytes of the program's text.
struct Avx2 {
    static constexpr std::size_t bytes = 32;

    [[gnu::target("avx2")]] static std::uint32_t textMarks(const char* p, char quote) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i ends =
            _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('\n')),
                                            _mm256_cmpeq_epi8(v, _mm256_set1_epi8('<'))),
                            _mm256_or_si256(_mm256_cmpeq_epi8(v, _mm256_set1_epi8('>')),
                                            _mm256_cmpeq_epi8(v, _mm256_set1_epi8(quote))));
        return static_cast<std::uint32_t>(_mm256_movemask_epi8(ends));
    }
};

// AVX-512BW: 64 bytes at once, each comparison a mask of its own.
struct Avx512 {
    static constexpr std::size_t bytes = 64;

    [[gnu::target("avx512bw")]] static std::uint64_t textMarks(const char* p, char quote) {
        const __m512i v = _mm512_loadu_si512(p);
        return _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('\n')) |
               _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('<')) |
               _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8('>')) |
               _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(quote));
    }
};
#endif

// No blocks at all: a character at a time.
struct Bytewise : Portable {
    static constexpr std::size_t bytes = 0;
};

#if XMLLEX_TEXT_RUN_SSE2
using Best = Sse2;
using BestForShortRuns = Sse2;
#else
using Best = Portable;
// Blanks and names run for a few characters mostly: tested one by one, no block is built.
using BestForShortRuns = Bytewise;
#endif

// The index of the first character from i on, before `size`, that `marks` marks or `ends`
// answers for; `size` when there is none. Whole blocks first, then one by one.
template <typename Blocks, typename Char, typename Marks, typename Ends>
[[gnu::always_inline]] inline std::size_t firstEnd(const Char* text, std::size_t size,
                                                   std::size_t i, Marks marks, Ends ends) {
    constexpr std::size_t block = Blocks::bytes / sizeof(Char);
    if constexpr (block > 0) {
        for (; i + block <= size; i += block) {
            const std::uint32_t m = marks(text + i);
            if (m != 0) {
                return i + static_cast<std::size_t>(std::countr_zero(m)) / sizeof(Char);
            }
        }
    }
    while (i < size && !ends(text[i])) {
        ++i;
    }
    return i;
}

// The index of the first character from i on, before `size`, that ends a run of a value or
// inner text closed by `quote`; `size` when none does.
template <typename Blocks = Best, typename Char>
std::size_t endOfText(const Char* text, std::size_t size, std::size_t i, Char quote) {
    return firstEnd<Blocks>(
        text, size, i, [quote](const Char* p) { return Blocks::textMarks(p, quote); },
        [quote](Char c) { return endsText(c, quote); });
}

// The ways of finding the end of a text run in the program's bytes, of which one is chosen
// when the program starts: the widest this build and this processor have, unless
// XMLLEX_SCAN (portable, sse2, avx2 or avx512) names another that they have.
enum class Scan : std::uint8_t { Portable, Sse2, Avx2, Avx512 };

// endOfText for bytes.
using EndOfText = std::size_t (*)(const char* text, std::size_t size, std::size_t i, char quote);

// The function of `scan`; null when this build or this processor has none.
EndOfText endOfTextBy(Scan scan);

// The scan chosen, and its function; chosen on the first call, by any thread.
Scan chosenScan();
EndOfText chosenEndOfText();

// The index of the first character from i on, before `size`, that is neither a space nor a
// tab; `size` when all are.
template <typename Blocks = BestForShortRuns, typename Char>
std::size_t endOfBlanks(const Char* text, std::size_t size, std::size_t i) {
    return firstEnd<Blocks>(
        text, size, i, [](const Char* p) { return Blocks::blankMarks(p); },
        [](Char c) { return endsBlanks(c); });
}

// The index of the first character from i on, before `size`, that is no name symbol;
// `size` when all are. Kept inline in the tokenizer's every case that collects a name:
// called, it slows the tokenizer on a document of short names.
template <typename Blocks = BestForShortRuns, typename Char>
[[gnu::always_inline]] inline std::size_t endOfName(const Char* text, std::size_t size,
                                                    std::size_t i) {
    return firstEnd<Blocks>(
        text, size, i, [](const Char* p) { return Blocks::nameMarks(p); },
        [](Char c) { return endsName(c); });
}

namespace word {

// A byte repeated in every byte of a word.
template <typename Word>
constexpr Word each(unsigned char c) {
    return static_cast<Word>(std::uint64_t{0x0101010101010101} * c);
}

template <typename Word>
Word at(const char* p) {
    Word w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// (x - n * ones) & ~x has a top bit set exactly when some byte of x is below n: a borrow
// can flag a byte that is not, but only above one that is.
template <typename Word>
constexpr Word anyBelow(Word x, unsigned char n) {
    return static_cast<Word>((x - each<Word>(n)) & ~x);
}

// Top bits set where a byte of w may be c, and exactly when one is (a byte is c when it
// is below 1 once the word is XORed with c).
template <typename Word>
constexpr Word anyEqual(Word w, char c) {
    return anyBelow<Word>(w ^ each<Word>(static_cast<unsigned char>(c)), 1);
}

template <typename Word>
constexpr bool noTopBit(Word w) {
    return (w & each<Word>(0x80)) == 0;
}

}  // namespace word

// Whether none of the bytes of the word from p on (eight, or four) is JsonEscaped or High.
// In a word: none from 0x80 on, none below 0x20, no quote and no backslash.
template <typename Word = std::uint64_t>
bool isPlainJsonWord(const char* p) {
    const Word w = word::at<Word>(p);
    return word::noTopBit<Word>(w | word::anyBelow(w, 0x20) | word::anyEqual(w, '"') |
                                word::anyEqual(w, '\\'));
}

// Whether none of the bytes of the word from p on is TsvEscaped: no tab, line feed,
// carriage return or backslash.
template <typename Word = std::uint64_t>
bool isPlainTsvWord(const char* p) {
    const Word w = word::at<Word>(p);
    return word::noTopBit<Word>(word::anyEqual(w, '\t') | word::anyEqual(w, '\n') |
                                word::anyEqual(w, '\r') | word::anyEqual(w, '\\'));
}

}  // namespace xmllex::text_run
