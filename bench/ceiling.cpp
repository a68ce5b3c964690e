// xmllex-ceiling FILE [ROUNDS] [THREADS]: how much faster every core lists FILE than one
// does when nothing but the lexing is left. No number of jobs lists FILE in less time than
// every core does here. Nor does any gain more over one job than this ratio, unless that
// job lands on a slower core than the one thread here: this machine's cores are not alike.
// The document's bytes are in memory, read before the clock starts; its listing is
// formatted as the program formats it, into a buffer that is then forgotten. One round
// times one thread lexing the whole document, then THREADS threads (default: one a core),
// already started, taking the document's pieces (64 KiB or a little more, each cut just
// before a '<') from one shared counter, with no order, no numbering, no reading and
// no writing between them. Prints each round's two times, the processor time of all the
// threads in the second (user and system) and their ratio, then the medians:
// "median RATIO TIME_MS CPU_MS".
#include "xmllex/kept_numbers.hpp"
#include "xmllex/listing.hpp"
#include "xmllex/tokenizer.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t pieceSize = std::size_t{64} << 10;

// Accepts and forgets everything written to it.
class Discard : public std::streambuf {
public:
    Discard() { setp(buffer_.data(), buffer_.data() + buffer_.size()); }

protected:
    int_type overflow(int_type c) override {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            sputc(traits_type::to_char_type(c));
        }
        return traits_type::not_eof(c);
    }

private:
    std::array<char, pieceSize> buffer_{};
};

// Lists a stretch of text, fed 64 KiB at a time as one job feeds it.
void list(std::string_view text) {
    Discard out;
    xmllex::KeptNumbers kept;
    auto tokenizer = xmllex::tokenizerAt<char>({});
    auto write = [&](const xmllex::LexemeView<char>& lexeme) {
        xmllex::writeListingRecord(out, lexeme, kept);
    };
    for (std::size_t at = 0; at < text.size(); at += pieceSize) {
        xmllex::feed(tokenizer, text.substr(at, pieceSize), xmllex::sinkTo<char>(write));
    }
    xmllex::finish(tokenizer);
}

// The document's pieces: each at least pieceSize, and ending just before a '<'.
std::vector<std::string_view> piecesOf(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t cut = from + pieceSize < text.size() ? text.find('<', from + pieceSize)
                                                               : std::string_view::npos;
        const std::size_t to = cut == std::string_view::npos ? text.size() : cut;
        pieces.push_back(text.substr(from, to - from));
        from = to;
    }
    return pieces;
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The processor time of the whole process so far, in milliseconds.
double cpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The time THREADS started threads take to list every piece, and their processor time.
double listOnEveryCore(const std::vector<std::string_view>& pieces, unsigned threads, double& cpu) {
    std::atomic<unsigned> ready{0};
    std::atomic<bool> go{false};
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (std::size_t k = next++; k < pieces.size(); k = next++) {
                list(pieces[k]);
            }
        });
    }
    while (ready.load() < threads) {
        std::this_thread::yield();
    }
    const double cpuBefore = cpuMilliseconds();
    const Clock::time_point start = Clock::now();
    go = true;
    for (std::thread& worker : workers) {
        worker.join();
    }
    const double all = millisecondsSince(start);
    cpu = cpuMilliseconds() - cpuBefore;
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 11;
    const int threads = argc > 3
                            ? std::atoi(argv[3])
                            : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    if (argc < 2 || argc > 4 || rounds < 1 || threads < 1) {
        std::fputs("usage: xmllex-ceiling FILE [ROUNDS] [THREADS]\n", stderr);
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "xmllex-ceiling: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::vector<std::string_view> pieces = piecesOf(text);
    std::vector<double> ratios;
    std::vector<double> times;
    std::vector<double> cpus;
    for (int r = 0; r < rounds; ++r) {
        const Clock::time_point start = Clock::now();
        list(text);
        const double one = millisecondsSince(start);
        double cpu = 0;
        const double all = listOnEveryCore(pieces, static_cast<unsigned>(threads), cpu);
        std::printf("one thread %.1f ms, %d threads %.1f ms (CPU %.1f ms): %.2f\n", one, threads,
                    all, cpu, one / all);
        ratios.push_back(one / all);
        times.push_back(all);
        cpus.push_back(cpu);
    }
    const auto median = [](std::vector<double>& values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    std::printf("median %.2f %.2f %.2f\n", median(ratios), median(times), median(cpus));
    return 0;
}
