// Byte runs for the board model's fast paths: the first byte two runs differ in under a mask,
// and copies between byte runs and the FPGA's word RAMs (bytes in address order: byte k of a
// 32-bit word is its bits 31-24 - 8k, the target's byte order), with the page RAM's wrap.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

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

// n bytes of a word RAM from byte offset off (contiguous, within the RAM).
inline void WordRamRead(const std::vector<uint32_t>& ram, uint32_t off, uint8_t* out, size_t n)
{
    size_t k = 0;
    for (; k < n && (off + k) % 4 != 0; ++k) out[k] = uint8_t(ram[(off + k) / 4] >> (24 - 8 * ((off + k) % 4)));
    for (; k + 4 <= n; k += 4) StoreBe32(out + k, ram[(off + k) / 4]);
    for (; k < n; ++k) out[k] = uint8_t(ram[(off + k) / 4] >> (24 - 8 * ((off + k) % 4)));
}

// n bytes into a word RAM from byte offset off (contiguous, within the RAM).
inline void WordRamWrite(std::vector<uint32_t>& ram, uint32_t off, const uint8_t* in, size_t n)
{
    auto one = [&](size_t k) {
        uint32_t& w = ram[(off + k) / 4];
        const uint32_t shift = 24 - 8 * ((off + k) % 4);
        w = (w & ~(0xFFu << shift)) | (uint32_t(in[k]) << shift);
    };
    size_t k = 0;
    for (; k < n && (off + k) % 4 != 0; ++k) one(k);
    for (; k + 4 <= n; k += 4) ram[(off + k) / 4] = LoadBe32(in + k);
    for (; k < n; ++k) one(k);
}

}  // namespace sim::board
