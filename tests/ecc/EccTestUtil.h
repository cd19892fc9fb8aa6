// Shared helpers of the ECC tests: input patterns (the same as make_vectors.py), hex formatting and a
// plain bit-serial BCH remainder to compare the table-driven encoder against.
#pragma once
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace ecc_test {

// The start of the "random" pattern in these tests and EccVectors.inc (SEED of make_vectors.py).
constexpr uint32_t kPatternSeed = 0x12345678;

inline std::vector<uint8_t> Pattern(const std::string& name, size_t n, uint32_t seed = kPatternSeed)
{
    std::vector<uint8_t> d(n, 0);
    if (name == "ones") {
        d.assign(n, 0xFF);
    } else if (name == "first01") {
        d[0] = 0x01;
    } else if (name == "first80") {
        d[0] = 0x80;
    } else if (name == "last01") {
        d[n - 1] = 0x01;
    } else if (name == "last80") {
        d[n - 1] = 0x80;
    } else if (name == "count") {
        for (size_t i = 0; i < n; ++i) d[i] = uint8_t(i);
    } else if (name == "random") {
        uint32_t x = seed;
        for (size_t i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            d[i] = uint8_t(x >> 24);
        }
    }
    return d;
}

// Deterministic pseudo-random bytes with a chosen seed.
inline std::vector<uint8_t> Random(size_t n, uint32_t seed)
{
    std::vector<uint8_t> d(n);
    uint32_t x = seed ? seed : 1;
    for (auto& b : d) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 24);
    }
    return d;
}

inline std::string Hex(const uint8_t* p, size_t n)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}
inline std::string Hex(const std::vector<uint8_t>& v)
{
    return Hex(v.data(), v.size());
}

inline int BitDistance(const uint8_t* a, const uint8_t* b, size_t n)
{
    int d = 0;
    for (size_t i = 0; i < n; ++i) d += std::popcount(unsigned(a[i] ^ b[i]));
    return d;
}

// Remainder of (message bits, first = highest) * x^r by g, one bit at a time; rem[k] = R_k.
inline std::vector<uint8_t> SerialRemainder(const std::vector<uint8_t>& gen,
                                            const std::vector<uint8_t>& msg_bits)
{
    const size_t r = gen.size() - 1;
    std::vector<uint8_t> rem(r, 0);
    for (uint8_t bit : msg_bits) {
        const uint8_t fb = uint8_t(rem[r - 1] ^ bit);
        for (size_t k = r - 1; k > 0; --k) rem[k] = uint8_t(rem[k - 1] ^ (fb & gen[k]));
        rem[0] = uint8_t(fb & gen[0]);
    }
    return rem;
}

}  // namespace ecc_test
