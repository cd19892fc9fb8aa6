// The reference tables of make_vectors.py in one format, {code, input pattern, input bytes, expected
// output bytes}: the row, the runner that checks a table against its encoders, hex and byte helpers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "EccTestUtil.h"

namespace ecc_test {

using Bytes = std::vector<uint8_t>;

// The start of the "random" pattern of the spare-code tables (SEED of spare_codes.py); the library
// codes' table EccVectors.inc starts it at kPatternSeed.
constexpr uint32_t kSpareCodeSeed = 0x9E3779B9u;

// The same inputs as the spare-code tables' pattern().
inline Bytes SparePattern(const std::string& name, size_t n)
{
    return Pattern(name, n, kSpareCodeSeed);
}

struct Vector {
    const char* code;
    const char* pattern;
    size_t bytes;
    const char* expected;
};

inline Bytes FromHex(const std::string& s)
{
    Bytes out;
    unsigned v = 0, digits = 0;
    for (char c : s) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d < 0) continue;
        v = v << 4 | unsigned(d);
        if (++digits == 2) {
            out.push_back(uint8_t(v));
            v = digits = 0;
        }
    }
    return out;
}

inline Bytes Fill(size_t n, uint8_t v)
{
    return Bytes(n, v);
}
inline Bytes Cat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes Text(const char* s)
{
    return Bytes(s, s + std::char_traits<char>::length(s));
}
inline Bytes LE32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
inline Bytes LE16(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8)};
}

using Encoder = std::function<Bytes(const Bytes&)>;

// Every row of the table is run through the encoder of its code; every encoder has rows. seed: the
// table's start of the "random" pattern.
inline void CheckTable(const Vector* rows, size_t count, const std::map<std::string, Encoder>& encoders,
                       uint32_t seed)
{
    std::set<std::string> seen;
    for (size_t i = 0; i < count; ++i) {
        const Vector& v = rows[i];
        const auto it = encoders.find(v.code);
        ASSERT_NE(it, encoders.end()) << "no encoder for " << v.code;
        seen.insert(v.code);
        const Bytes in = Pattern(v.pattern, v.bytes, seed);
        EXPECT_EQ(Hex(it->second(in)), v.expected) << v.code << " over pattern " << v.pattern;
    }
    for (const auto& e : encoders) EXPECT_TRUE(seen.count(e.first)) << e.first << " has no reference rows";
}

struct Example {
    const char* what;
    std::function<Bytes()> run;
    const char* expected;
};

inline void CheckExamples(const std::vector<Example>& examples)
{
    for (const Example& e : examples) EXPECT_EQ(Hex(e.run()), Hex(FromHex(e.expected))) << e.what;
}

}  // namespace ecc_test
