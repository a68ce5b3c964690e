// The block buffer: the stream buffer's writes over blocks that a subclass gives.
#include "xmllex/block_buffer.hpp"

#include <algorithm>
#include <cstring>

namespace xmllex {

bool BlockBuffer::takeNext(std::span<const char> written) {
    if (failed_) {
        return false;
    }
    const std::span<char> next = nextBlock(written);
    failed_ = next.empty();
    setp(next.data(), next.data() + next.size());
    return !failed_;
}

bool BlockBuffer::handOn() { return takeNext({pbase(), pptr()}); }

BlockBuffer::int_type BlockBuffer::overflow(int_type c) {
    if (!handOn()) {
        return traits_type::eof();
    }
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

std::streamsize BlockBuffer::xsputn(const char_type* s, std::streamsize count) {
    const auto size = static_cast<std::size_t>(count);
    if (count <= 0) {  // before the first block there is nowhere to copy even nothing to
        return 0;
    }
    if (size >= direct_) {
        return handOn() && takeNext({s, size}) ? count : 0;
    }
    if (count <= epptr() - pptr()) {  // a record: it fits but for one in a thousand
        std::memcpy(pptr(), s, size);
        pbump(static_cast<int>(count));
        return count;
    }
    std::streamsize done = 0;
    while (done < count) {
        if (pptr() == epptr() && !handOn()) {
            return done;
        }
        const std::streamsize step = std::min(count - done, epptr() - pptr());
        std::memcpy(pptr(), s + done, static_cast<std::size_t>(step));
        pbump(static_cast<int>(step));
        done += step;
    }
    return done;
}

int BlockBuffer::sync() { return handOn() ? 0 : -1; }

std::span<char> StringBuffer::nextBlock(std::span<const char> written) {
    text_.append(written.data(), written.size());
    return block_;
}

}  // namespace xmllex
