// Byte runs for the board model's fast paths: the first byte two runs differ in under a mask,
// the 32-bit words of the FPGA's RAMs (bytes in address order: byte k of a word is its bits
// 31-24 - 8k, the target's byte order), and the pieces of a run in the page RAM's ring.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sim::board {

// The 32-bit word of the four bytes at p, first byte most significant (the target's order), and
// the four bytes of a word so.
inline uint32_t LoadBe32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    return v;
}
inline void StoreBe32(uint8_t* p, uint32_t v)
{
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// Index of the first k < n where (a[k] ^ b[k]) & mask is not zero; n when there is none.
inline size_t FirstDiff(const uint8_t* a, const uint8_t* b, size_t n, uint8_t mask)
{
    if (mask == 0) return n;
    // Equal runs are the common case: the library compare settles them a vector at a time.
    if (mask == 0xFF && std::memcmp(a, b, n) == 0) return n;
    const uint64_t m = 0x0101010101010101ull * mask;
    size_t k = 0;
    for (; k + 32 <= n; k += 32) {
        uint64_t d = 0;
        for (size_t j = 0; j < 32; j += 8) {
            uint64_t x, y;
            std::memcpy(&x, a + k + j, 8);
            std::memcpy(&y, b + k + j, 8);
            d |= x ^ y;
        }
        if ((d & m) != 0) break;
    }
    for (; k + 8 <= n; k += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + k, 8);
        std::memcpy(&y, b + k, 8);
        if (((x ^ y) & m) != 0) break;
    }
    for (; k < n; ++k)
        if (((a[k] ^ b[k]) & mask) != 0) return k;
    return n;
}

// Index of the first k < n where (a[k] ^ v) & mask is not zero; n when there is none.
inline size_t FirstDiffFrom(const uint8_t* a, uint8_t v, size_t n, uint8_t mask)
{
    for (size_t k = 0; k < n; ++k)
        if (((a[k] ^ v) & mask) != 0) return k;
    return n;
}

// Calls f(offset, index, count) for the contiguous pieces of the n bytes from byte offset off of
// a ring of `ring` bytes (0: no wrap), in order.
template <typename F>
inline void RingPieces(uint32_t off, uint32_t ring, size_t n, F f)
{
    size_t done = 0;
    while (done < n) {
        uint32_t at = off;
        size_t len = n - done;
        if (ring != 0) {
            at = uint32_t((uint64_t(off) + done) % ring);
            if (len > ring - at) len = ring - at;
        } else {
            at = uint32_t(off + done);
        }
        f(at, done, len);
        done += len;
    }
}

}  // namespace sim::board
