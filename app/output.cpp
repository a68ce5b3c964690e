#include "output.hpp"

#include "xmllex/json_record.hpp"

#include <cstring>

namespace {
constexpr std::size_t blockSize = std::size_t{1} << 20;
}

BlockOutput::BlockOutput(std::FILE* pFile)
    : pFile_(pFile), buffer_(std::make_unique_for_overwrite<char[]>(blockSize)) {
    // the buffer here is the only one: the C stream passes each block straight on
    std::setvbuf(pFile_, nullptr, _IONBF, 0);
    setp(buffer_.get(), buffer_.get() + blockSize);
}

BlockOutput::~BlockOutput() { drain(); }

bool BlockOutput::drain() {
    const auto pending = static_cast<std::size_t>(pptr() - pbase());
    if (!failed_ && pending > 0) {
        failed_ = std::fwrite(pbase(), 1, pending, pFile_) != pending;
    }
    setp(buffer_.get(), buffer_.get() + blockSize);
    return !failed_;
}

BlockOutput::int_type BlockOutput::overflow(int_type c) {
    if (!drain()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize BlockOutput::xsputn(const char_type* s, std::streamsize count) {
    // a piece's listing from the pipeline goes straight on, not copied once more
    constexpr auto large = static_cast<std::streamsize>(blockSize / 4);
    if (count >= large) {
        if (!drain()) {
            return 0;
        }
        const auto size = static_cast<std::size_t>(count);
        failed_ = std::fwrite(s, 1, size, pFile_) != size;
        return failed_ ? 0 : count;
    }
    if (count <= epptr() - pptr()) {  // a record: it fits but for one in a thousand
        std::memcpy(pptr(), s, static_cast<std::size_t>(count));
        pbump(static_cast<int>(count));
        return count;
    }
    std::streamsize done = 0;
    while (done < count) {
        if (pptr() == epptr() && !drain()) {
            return done;
        }
        const auto room = static_cast<std::streamsize>(epptr() - pptr());
        const std::streamsize step = count - done < room ? count - done : room;
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(step));
        pbump(static_cast<int>(step));
        done += step;
    }
    return done;
}

int BlockOutput::sync() { return drain() && std::fflush(pFile_) == 0 ? 0 : -1; }

RecordWriter recordWriterFor(Format format) {
    switch (format) {
        case Format::Json: {
            return xmllex::writeJsonRecord;
        }
        case Format::Listing: {
            break;
        }
    }
    return xmllex::writeListingRecord;
}
