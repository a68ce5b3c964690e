// The decompressing reader: one decoder a format, each behind the library made for it.
// Concatenated streams (`cat a.gz b.gz`, parallel compressors' output) are read as one
// document, as the formats' own tools read them.
//
// On POSIX systems the libraries are loaded when a document in their format comes, not
// linked: loading four more shared libraries at every start slows every run on a small
// document, and most runs read no compressed document at all. The Windows
// build links its one library statically.
#include "decompress.hpp"

#include "list_all.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <string_view>

#ifdef XMLLEX_LOAD_CODECS
#include <dlfcn.h>
#endif

#ifdef XMLLEX_HAVE_ZLIB
#include <zlib.h>
#endif
#ifdef XMLLEX_HAVE_BZIP2
#include <bzlib.h>
#endif
#ifdef XMLLEX_HAVE_LZMA
#include <lzma.h>
#endif
#ifdef XMLLEX_HAVE_ZSTD
#include <zstd.h>
#include <zstd_errors.h>
#endif

namespace {

enum class Step {
    More,         // needs more input, or more room
    End,          // a stream ended
    Broken,       // damaged
    OutOfMemory,  // the library could not allocate what the stream needs
};

// What a decoder works on: the input left and the room left, moved on as it goes.
struct Window {
    const unsigned char* in;
    std::size_t inLeft;
    unsigned char* out;
    std::size_t outLeft;
    bool inputEnded;  // no input comes after inLeft
};

struct Decoder {
    Decoder() = default;
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
    virtual ~Decoder() = default;
    virtual Step decode(Window& window) = 0;
    // Readies it for a stream that follows one that ended: More when it is ready, Broken
    // when there can be none.
    virtual Step restart() = 0;
};

// A decoder that could not be made: memory is reported at once, where the document is
// opened; another failure when the document is read.
Step startedOr(bool started, bool outOfMemory) {
    if (outOfMemory) {
        throw std::bad_alloc();
    }
    return started ? Step::More : Step::Broken;
}

#ifdef XMLLEX_LOAD_CODECS
// The loader's words when memory or address space ran out: "cannot allocate symbol search
// list: Cannot allocate memory", "cannot allocate memory in static TLS block", "out of
// memory" (for the message itself), "cannot create shared object descriptor" (its first
// allocation), "failed to map segment from shared object" (under an address-space limit).
bool saysOutOfMemory(const char* error) {
    static const char* const phrases[] = {"memory", "allocate", "shared object descriptor",
                                          "map segment"};
    return error != nullptr && std::ranges::any_of(phrases, [error](const char* phrase) {
               return std::strstr(error, phrase) != nullptr;
           });
}

// The functions of a library, by their names in it: looked up in the library loaded by its
// name at the first call, or the ones linked in. Null when it cannot be loaded (it is not
// installed, or lacks a function); std::bad_alloc when memory ran out while loading it, so
// that a later document tries again.
template <typename Calls>
const Calls* loaded(const char* library, Calls calls, const char* const* names) {
    void* const handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        if (saysOutOfMemory(dlerror())) {
            throw std::bad_alloc();
        }
        return nullptr;
    }
    void** const slots = reinterpret_cast<void**>(&calls);
    for (std::size_t k = 0; k < sizeof calls / sizeof(void*); ++k) {
        slots[k] = dlsym(handle, names[k]);
        if (slots[k] == nullptr) {
            dlclose(handle);
            return nullptr;
        }
    }
    static const Calls kept = calls;
    return &kept;
}
#define XMLLEX_CALLS(Calls, library, ...)                                                          \
    [] {                                                                                           \
        static const char* const names[] = {__VA_ARGS__};                                          \
        static const Calls* const calls = loaded(library, Calls{}, names);                         \
        return calls;                                                                              \
    }()
#else
#define XMLLEX_CALLS(Calls, library, ...) (&linked##Calls)
#endif

#ifdef XMLLEX_HAVE_ZLIB
struct ZlibCalls {
    decltype(&inflateInit2_) init;
    decltype(&::inflate) decode;
    decltype(&inflateEnd) end;
    decltype(&inflateReset) reset;
};
#ifndef XMLLEX_LOAD_CODECS
const ZlibCalls linkedZlibCalls{inflateInit2_, inflate, inflateEnd, inflateReset};
#endif
const ZlibCalls* zlibCalls() {
    return XMLLEX_CALLS(ZlibCalls, "libz.so.1", "inflateInit2_", "inflate", "inflateEnd",
                        "inflateReset");
}

struct GzipDecoder : Decoder {
    const ZlibCalls& zlib;
    z_stream z{};
    Step started = Step::Broken;
    explicit GzipDecoder(const ZlibCalls& calls) : zlib(calls) {
        // gzip's wrapper, not zlib's
        const int result = zlib.init(&z, 16 + MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof z));
        started = startedOr(result == Z_OK, result == Z_MEM_ERROR);
    }
    ~GzipDecoder() override {
        if (started == Step::More) {
            zlib.end(&z);
        }
    }
    Step decode(Window& w) override {
        if (started != Step::More) {
            return started;
        }
        z.next_in = const_cast<Bytef*>(w.in);
        z.avail_in = static_cast<uInt>(std::min<std::size_t>(w.inLeft, 1U << 30));
        z.next_out = w.out;
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(w.outLeft, 1U << 30));
        const int result = zlib.decode(&z, Z_NO_FLUSH);
        w.inLeft -= static_cast<std::size_t>(z.next_in - w.in);
        w.in = z.next_in;
        w.outLeft -= static_cast<std::size_t>(z.next_out - w.out);
        w.out = z.next_out;
        // the window is allocated at the first call
        return result == Z_STREAM_END                    ? Step::End
               : result == Z_OK || result == Z_BUF_ERROR ? Step::More
               : result == Z_MEM_ERROR                   ? Step::OutOfMemory
                                                         : Step::Broken;
    }
    Step restart() override { return zlib.reset(&z) == Z_OK ? Step::More : Step::Broken; }
};
#endif

#ifdef XMLLEX_HAVE_BZIP2
struct Bzip2Calls {
    decltype(&BZ2_bzDecompressInit) init;
    decltype(&BZ2_bzDecompress) decompress;
    decltype(&BZ2_bzDecompressEnd) end;
};
#ifndef XMLLEX_LOAD_CODECS
const Bzip2Calls linkedBzip2Calls{BZ2_bzDecompressInit, BZ2_bzDecompress, BZ2_bzDecompressEnd};
#endif
const Bzip2Calls* bzip2Calls() {
    return XMLLEX_CALLS(Bzip2Calls, "libbz2.so.1.0", "BZ2_bzDecompressInit", "BZ2_bzDecompress",
                        "BZ2_bzDecompressEnd");
}

struct Bzip2Decoder : Decoder {
    const Bzip2Calls& bzip2;
    bz_stream bz{};
    Step started = Step::Broken;
    explicit Bzip2Decoder(const Bzip2Calls& calls) : bzip2(calls) {
        const int result = bzip2.init(&bz, 0, 0);
        started = startedOr(result == BZ_OK, result == BZ_MEM_ERROR);
    }
    ~Bzip2Decoder() override {
        if (started == Step::More) {
            bzip2.end(&bz);
        }
    }
    Step decode(Window& w) override {
        if (started != Step::More) {
            return started;
        }
        bz.next_in = const_cast<char*>(reinterpret_cast<const char*>(w.in));
        bz.avail_in = static_cast<unsigned>(std::min<std::size_t>(w.inLeft, 1U << 30));
        bz.next_out = reinterpret_cast<char*>(w.out);
        bz.avail_out = static_cast<unsigned>(std::min<std::size_t>(w.outLeft, 1U << 30));
        const int result = bzip2.decompress(&bz);
        const auto* const in = reinterpret_cast<const unsigned char*>(bz.next_in);
        auto* const out = reinterpret_cast<unsigned char*>(bz.next_out);
        w.inLeft -= static_cast<std::size_t>(in - w.in);
        w.in = in;
        w.outLeft -= static_cast<std::size_t>(out - w.out);
        w.out = out;
        // the tables of a stream's block size are allocated once its header is read
        return result == BZ_STREAM_END  ? Step::End
               : result == BZ_OK        ? Step::More
               : result == BZ_MEM_ERROR ? Step::OutOfMemory
                                        : Step::Broken;
    }
    Step restart() override {
        if (started == Step::More) {
            bzip2.end(&bz);
        }
        bz = bz_stream{};
        const int result = bzip2.init(&bz, 0, 0);
        started = result == BZ_OK          ? Step::More
                  : result == BZ_MEM_ERROR ? Step::OutOfMemory
                                           : Step::Broken;
        return started;
    }
};
#endif

#ifdef XMLLEX_HAVE_LZMA
struct LzmaCalls {
    decltype(&lzma_stream_decoder) decoder;
    decltype(&lzma_code) code;
    decltype(&lzma_end) end;
};
#ifndef XMLLEX_LOAD_CODECS
const LzmaCalls linkedLzmaCalls{lzma_stream_decoder, lzma_code, lzma_end};
#endif
const LzmaCalls* lzmaCalls() {
    return XMLLEX_CALLS(LzmaCalls, "liblzma.so.5", "lzma_stream_decoder", "lzma_code", "lzma_end");
}

struct XzDecoder : Decoder {
    const LzmaCalls& lzma;
    lzma_stream lz = LZMA_STREAM_INIT;
    Step started = Step::Broken;
    // concatenated streams are the decoder's own business; memory alone bounds the
    // dictionary
    explicit XzDecoder(const LzmaCalls& calls) : lzma(calls) {
        const lzma_ret result = lzma.decoder(&lz, UINT64_MAX, LZMA_CONCATENATED);
        started = startedOr(result == LZMA_OK, result == LZMA_MEM_ERROR);
    }
    ~XzDecoder() override { lzma.end(&lz); }
    Step decode(Window& w) override {
        if (started != Step::More) {
            return started;
        }
        lz.next_in = w.in;
        lz.avail_in = w.inLeft;
        lz.next_out = w.out;
        lz.avail_out = w.outLeft;
        const lzma_ret result = lzma.code(&lz, w.inputEnded ? LZMA_FINISH : LZMA_RUN);
        w.inLeft = lz.avail_in;
        w.in = lz.next_in;
        w.outLeft = lz.avail_out;
        w.out = lz.next_out;
        // the dictionary is allocated as a block's header asks for it
        return result == LZMA_STREAM_END                       ? Step::End
               : result == LZMA_OK || result == LZMA_BUF_ERROR ? Step::More
               : result == LZMA_MEM_ERROR                      ? Step::OutOfMemory
                                                               : Step::Broken;
    }
    // after LZMA_STREAM_END the input has ended
    Step restart() override { return Step::Broken; }
};
#endif

#ifdef XMLLEX_HAVE_ZSTD
struct ZstdCalls {
    decltype(&ZSTD_createDStream) create;
    decltype(&ZSTD_freeDStream) free;
    decltype(&ZSTD_DCtx_setParameter) setParameter;
    decltype(&ZSTD_decompressStream) decompress;
    decltype(&ZSTD_isError) isError;
    decltype(&ZSTD_getErrorCode) errorCode;
};
#ifndef XMLLEX_LOAD_CODECS
const ZstdCalls linkedZstdCalls{ZSTD_createDStream,    ZSTD_freeDStream, ZSTD_DCtx_setParameter,
                                ZSTD_decompressStream, ZSTD_isError,     ZSTD_getErrorCode};
#endif
const ZstdCalls* zstdCalls() {
    return XMLLEX_CALLS(ZstdCalls, "libzstd.so.1", "ZSTD_createDStream", "ZSTD_freeDStream",
                        "ZSTD_DCtx_setParameter", "ZSTD_decompressStream", "ZSTD_isError",
                        "ZSTD_getErrorCode");
}

// The largest window a frame may ask for: 2 GiB, the most `zstd --long` writes, where the
// library's default stops at 128 MiB. A frame from a pipe declares the largest window its
// compressor allowed, whatever the text's size; memory is the bound.
constexpr int zstdWindowLogMax = 31;

struct ZstdDecoder : Decoder {
    const ZstdCalls& zstd;
    ZSTD_DStream* stream;
    Step started = Step::Broken;
    explicit ZstdDecoder(const ZstdCalls& calls) : zstd(calls), stream(zstd.create()) {
        started = startedOr(
            stream != nullptr &&
                zstd.isError(zstd.setParameter(stream, ZSTD_d_windowLogMax, zstdWindowLogMax)) == 0,
            stream == nullptr);
    }
    ~ZstdDecoder() override { zstd.free(stream); }
    Step decode(Window& w) override {
        if (started != Step::More) {
            return started;
        }
        ZSTD_inBuffer in{w.in, w.inLeft, 0};
        ZSTD_outBuffer out{w.out, w.outLeft, 0};
        const std::size_t result = zstd.decompress(stream, &out, &in);
        w.in += in.pos;
        w.inLeft -= in.pos;
        w.out += out.pos;
        w.outLeft -= out.pos;
        if (zstd.isError(result) != 0) {
            // the window is allocated as a frame's header asks for it
            return zstd.errorCode(result) == ZSTD_error_memory_allocation ? Step::OutOfMemory
                                                                          : Step::Broken;
        }
        // 0: a frame is complete and flushed; the next one, if any, goes on in the same
        // stream
        return result == 0 ? Step::End : Step::More;
    }
    Step restart() override { return Step::More; }
};
#endif

// A format by the first bytes of its streams: `magic`, then one of the bytes of `then`
// when there are any.
struct Compression {
    const char* name;
    std::string_view magic;
    std::string_view then;
    const char* library;                 // as the message names it
    std::unique_ptr<Decoder> (*make)();  // null: this build cannot read it
};

// The decoder, or null when its library cannot be loaded.
template <typename D, auto calls>
std::unique_ptr<Decoder> make() {
    const auto* const pCalls = calls();
    return pCalls != nullptr ? std::make_unique<D>(*pCalls) : nullptr;
}

const Compression compressions[] = {
    {"gzip", std::string_view("\x1f\x8b", 2), "", "libz.so.1",
#ifdef XMLLEX_HAVE_ZLIB
     make<GzipDecoder, zlibCalls>
#else
     nullptr
#endif
    },
    // the digit is the block size, in 100 kB: "BZh" alone starts many a text
    {"bzip2", "BZh", "123456789", "libbz2.so.1.0",
#ifdef XMLLEX_HAVE_BZIP2
     make<Bzip2Decoder, bzip2Calls>
#else
     nullptr
#endif
    },
    {"xz",
     std::string_view("\xfd"
                      "7zXZ\0",
                      6),
     "", "liblzma.so.5",
#ifdef XMLLEX_HAVE_LZMA
     make<XzDecoder, lzmaCalls>
#else
     nullptr
#endif
    },
    {"zstd", "\x28\xb5\x2f\xfd", "", "libzstd.so.1",
#ifdef XMLLEX_HAVE_ZSTD
     make<ZstdDecoder, zstdCalls>
#else
     nullptr
#endif
    },
};

bool startsLike(const Compression& format, std::string_view first) {
    return first.starts_with(format.magic) &&
           (format.then.empty() ||
            (first.size() > format.magic.size() &&
             format.then.find(first[format.magic.size()]) != std::string_view::npos));
}

const Compression* formatOf(std::string_view first) {
    for (const Compression& format : compressions) {
        if (startsLike(format, first)) {
            return &format;
        }
    }
    return nullptr;
}

constexpr std::size_t magicRoom = 6;
constexpr std::size_t inputSize = std::size_t{1} << 16;

// The compressed bytes on their way into the decoder, the first ones those already read
// to recognise the format.
struct Inflow {
    std::unique_ptr<Decoder> decoder;  // null: the bytes are passed on as they are
    std::unique_ptr<unsigned char[]> input = std::make_unique<unsigned char[]>(inputSize);
    std::size_t at = 0;
    std::size_t left = 0;
    bool inputEnded = false;
    bool streamEnded = false;
    // the document's message once the decoder has run out of memory, made while there is
    // some
    std::string outOfMemoryMessage = outOfMemory;
};

// Tops up the input once it is used up; false on a read error.
bool refill(Document& document, Inflow& flow) {
    if (flow.left > 0 || flow.inputEnded) {
        return true;
    }
    flow.at = 0;
    flow.left = std::fread(flow.input.get(), 1, inputSize, document.file.get());
    document.bytesRead += flow.left;
    flow.inputEnded = flow.left < inputSize;
    return !(flow.inputEnded && std::ferror(document.file.get()) != 0);
}

bool readThrough(Document& document, Inflow& flow, char* bytes, std::size_t count,
                 std::size_t& got) {
    got = 0;
    while (got < count) {
        if (!refill(document, flow)) {
            return false;
        }
        if (flow.left == 0) {
            return true;
        }
        const std::size_t step = std::min(count - got, flow.left);
        std::memcpy(bytes + got, flow.input.get() + flow.at, step);
        flow.at += step;
        flow.left -= step;
        got += step;
    }
    return true;
}

// The reading's end at a failure of the decoder. It may run in the pipeline's reading
// thread, which cannot throw: one of memory changes what the document's failure says.
bool decoderFailed(Document& document, Inflow& flow, Step step) {
    if (step == Step::OutOfMemory) {
        document.cannotRead.swap(flow.outOfMemoryMessage);
    }
    return false;
}

// Fills `out` with decompressed bytes unless the last stream ends first; `got` says how many.
bool decodeInto(Document& document, Inflow& flow, std::span<unsigned char> out, std::size_t& got) {
    unsigned char* const bytes = out.data();
    const std::size_t count = out.size();
    got = 0;
    while (got < count) {
        if (!refill(document, flow)) {
            return false;
        }
        if (flow.streamEnded) {
            if (flow.left == 0) {
                return true;  // the last stream ended with the input
            }
            // bytes after the end that start no stream are Broken
            const Step restarted = flow.decoder->restart();
            if (restarted != Step::More) {
                return decoderFailed(document, flow, restarted);
            }
            flow.streamEnded = false;
        }
        Window window{flow.input.get() + flow.at, flow.left,
                      reinterpret_cast<unsigned char*>(bytes) + got, count - got, flow.inputEnded};
        const Step step = flow.decoder->decode(window);
        const std::size_t used = flow.left - window.inLeft;
        const std::size_t made = count - got - window.outLeft;
        flow.at += used;
        flow.left -= used;
        got += made;
        if (step == Step::Broken || step == Step::OutOfMemory) {
            return decoderFailed(document, flow, step);
        }
        if (step == Step::End) {
            flow.streamEnded = true;
        } else if (used == 0 && made == 0 && (flow.left > 0 || flow.inputEnded)) {
            return false;  // stuck: a stream cut short, or one the decoder cannot go on with
        }
    }
    return true;
}

}  // namespace

const char* compressionOf(std::string_view firstBytes) {
    const Compression* const format = formatOf(firstBytes);
    return format != nullptr ? format->name : nullptr;
}

void readDecompressed(Document& document, const std::string& shownName) {
    auto flow = std::make_shared<Inflow>();
    std::FILE* const pFile = document.file.get();
    std::fpos_t start{};
    const bool rewinds = document.facts.hasSize && std::fgetpos(pFile, &start) == 0;
    flow->left = std::fread(flow->input.get(), 1, magicRoom, pFile);
    if (flow->left < magicRoom && std::ferror(pFile) != 0) {
        throw document.cannotRead;
    }
    const Compression* const format =
        formatOf(std::string_view(reinterpret_cast<const char*>(flow->input.get()), flow->left));
    if (format != nullptr) {
        const std::string compressed =
            (shownName.empty() ? std::string("Standard input") : "File " + shownName) +
            " is compressed with " + format->name;
        if (format->make == nullptr) {
            throw compressed + ", which this build cannot read!\n";
        }
        flow->decoder = format->make();
        if (!flow->decoder) {
            throw compressed + ", but " + format->library + " cannot be loaded!\n";
        }
        document.bytesRead += flow->left;
        document.facts.hasSize = false;
        document.facts.size = 0;
        document.read = [flow](Document& d, char* bytes, std::size_t count, std::size_t& got) {
            return decodeInto(d, *flow, {reinterpret_cast<unsigned char*>(bytes), count}, got);
        };
        return;
    }
    // none of them: a file goes back to its first byte and is read as it always is, and
    // anything else goes on after the bytes already read
    if (rewinds && std::fsetpos(pFile, &start) == 0) {
        return;
    }
    document.bytesRead += flow->left;
    document.read = [flow](Document& d, char* bytes, std::size_t count, std::size_t& got) {
        return readThrough(d, *flow, bytes, count, got);
    };
}
