// Shared pieces of the spare-code tests: the input patterns of make_vectors.py, hex helpers, and the
// runner that checks one family's reference table against its encoders.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ecc2_test {

using Bytes = std::vector<uint8_t>;

struct Vector {
    const char* code;
    const char* pattern;
    size_t bytes;
    const char* expected;
};

// The same inputs as pattern() in make_vectors.py.
inline Bytes Pattern(const std::string& name, size_t n)
{
    Bytes d(n, 0);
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
        uint32_t x = 0x9E3779B9u;
        for (size_t i = 0; i < n; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            d[i] = uint8_t(x >> 24);
        }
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
inline std::string Hex(const Bytes& v)
{
    return Hex(v.data(), v.size());
}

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

// Every row of the table is run through the encoder of its code; every encoder has rows.
inline void CheckTable(const Vector* rows, size_t count, const std::map<std::string, Encoder>& encoders)
{
    std::set<std::string> seen;
    for (size_t i = 0; i < count; ++i) {
        const Vector& v = rows[i];
        const auto it = encoders.find(v.code);
        ASSERT_NE(it, encoders.end()) << "no encoder for " << v.code;
        seen.insert(v.code);
        const Bytes in = Pattern(v.pattern, v.bytes);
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

}  // namespace ecc2_test
