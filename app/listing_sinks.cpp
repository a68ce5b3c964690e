/*
 * Writes listing bytes to a stream in call order, or to a file by offset.
 */
#include "listing_sinks.hpp"

#include "platform.hpp"

bool StreamSink::write(std::uint64_t /*offset*/, const char* bytes, std::size_t count) {
    const auto size = static_cast<std::streamsize>(count);
    return out_.sputn(bytes, size) == size;
}

bool FileSink::write(std::uint64_t offset, const char* bytes, std::size_t count) {
    // With start_ 100, offset 20 lands at 120; a short write counts as failure.
    return platform::writeAt(pFile_, start_ + offset, bytes, count) ==
           static_cast<long long>(count);
}
