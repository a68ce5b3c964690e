// The free part of a stream buffer's put area, for a record writer to make its record in
// place: the bytes go into the buffer once, not first into a block of its own and then
// copied in by sputn.
#pragma once

#include <climits>
#include <cstddef>
#include <streambuf>

namespace xmllex::put_area {

// Reaches the put area of any stream buffer through the protected members that every
// stream buffer has: a pointer to a member named in a derived class may be applied to an
// object of the base.
struct Access : std::streambuf {
    static char* next(std::streambuf& out) { return (out.*&Access::pptr)(); }
    static char* end(std::streambuf& out) { return (out.*&Access::epptr)(); }
    static void advance(std::streambuf& out, int count) { (out.*&Access::pbump)(count); }
};

// Where `count` bytes may be written in place, or nullptr when the put area has less room
// (it may have none at all, as in a buffer that takes every byte through overflow).
inline char* room(std::streambuf& out, std::size_t count) {
    char* const next = Access::next(out);
    if (next == nullptr || count > INT_MAX ||
        static_cast<std::size_t>(Access::end(out) - next) < count) {
        return nullptr;
    }
    return next;
}

// Takes the bytes from room()'s pointer up to `end` into the buffer, as sputn would have.
inline void commit(std::streambuf& out, const char* end) {
    Access::advance(out, static_cast<int>(end - Access::next(out)));
}

}  // namespace xmllex::put_area
