// Throughput of every ECC encoder on a 2048-byte page (its 512-, 256- and 8-byte forms called over
// the page), next to a plain bit-serial form of the same code: the Hamming codes toggling one parity
// per address bit of every set data bit, the BCH codes dividing one message bit per step. Beside
// each Hamming encoder runs the table-driven byte-parity form of its layout (one 256-entry table
// look-up per byte), and beside each LSB-first BCH code its MSB-first twin (the same code fed most
// significant bit first). Each bit-serial and table-driven form is checked against its encoder
// before timing. At the end a table gives MB/s of each and the encoder's ratio to its reference.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ecc/Bch13.h"
#include "ecc/BchCode.h"
#include "ecc/BootRomBch.h"
#include "ecc/ECC_Monahans.h"
#include "ecc/ECC_iMX28.h"
#include "ecc/EccHamming.h"
#include "ecc/EccHammingSpare.h"
#include "ecc/EccImx28Boot.h"
#include "ecc/EccMtk.h"
#include "sim/host/SimHost.h"
#include "sim/ose/OseSim.h"

namespace {

constexpr size_t kPage = 2048;

std::vector<uint8_t> RandomBytes(size_t n)
{
    std::vector<uint8_t> d(n);
    uint32_t x = 0x2545F491u;
    for (auto& b : d) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 24);
    }
    return d;
}

// ------------------------------------------------------------------ bit-serial Hamming forms

struct Pairs {
    uint8_t one[2][16] = {};
    uint8_t zero[2][16] = {};
};

// For every set data bit (byte i, bit j): addr(i, j, lane) gives its address; each of the nbits
// address bits toggles a:1 or a:0 of the bit's lane.
template <class F>
Pairs SerialPairs(const uint8_t* d, size_t n, unsigned nbits, F addr)
{
    Pairs p;
    for (size_t i = 0; i < n; ++i) {
        for (unsigned j = 0; j < 8; ++j) {
            if (!((d[i] >> j) & 1)) continue;
            unsigned lane = 0;
            const uint32_t a = addr(i, j, lane);
            for (unsigned k = 0; k < nbits; ++k) {
                if ((a >> k) & 1) {
                    p.one[lane][k] ^= 1;
                } else {
                    p.zero[lane][k] ^= 1;
                }
            }
        }
    }
    return p;
}

// The bits of a byte, the first one in bit 7.
template <class... B>
uint8_t Pack(B... bits)
{
    static_assert(sizeof...(B) == 8);
    unsigned v = 0;
    ((v = v << 1 | (unsigned(bits) & 1u)), ...);
    return uint8_t(v);
}

// ------------------------------------------------------------------ table-driven byte-parity forms
//
// The table-driven byte-parity method on each code's layout, in the form of the open-source
// software ECC: the block is read as 32-bit words (byte 4w + b at bits 8b..8b+7), sixteen words a
// step in fixed code, each word XORed into the step's running sum and into the line sums of the
// word-index bits 0-3 it has clear (the running sum itself where a whole run of words has the bit
// clear); the step's sum goes to the XOR of all words and to the line sums of the step-number bits
// it has clear. Each pair is then the parity of such a sum under a mask of the bit positions it
// covers (the byte within the word, the bit number, the lane of even or odd bit numbers), read from
// a 256-entry byte-parity table after folding the word to a byte; a:1 = a:0 XOR the lane's parity.
// Each code's layout is fixed when compiling, so the look-ups and the packing are straight code.

struct ParityTable {
    uint8_t p[256] = {};
    constexpr ParityTable()
    {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned x = v;
            x ^= x >> 4;
            x ^= x >> 2;
            x ^= x >> 1;
            p[v] = uint8_t(x & 1);
        }
    }
};
constexpr ParityTable kParityTable;

inline uint8_t TableParity(uint32_t v)
{
    v ^= v >> 16;
    v ^= v >> 8;
    return kParityTable.p[v & 0xFF];
}

inline uint32_t LoadLE32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

struct WordSums {
    uint32_t col = 0;
    uint32_t lo[8] = {};  // lo[k]: XOR of the words whose index has bit k clear
};

template <size_t Words>
WordSums WordFold(const uint8_t* d)
{
    WordSums s;
    if constexpr (Words % 16 != 0) {
        for (size_t w = 0; w < Words; ++w) {
            const uint32_t v = LoadLE32(d + 4 * w);
            s.col ^= v;
            for (unsigned k = 0; k < 8; ++k) {
                if (!((w >> k) & 1)) s.lo[k] ^= v;
            }
        }
        return s;
    } else {
        constexpr size_t kSteps = Words / 16;
        constexpr unsigned kStepBits = kSteps >= 8 ? 3 : kSteps >= 4 ? 2 : kSteps >= 2 ? 1 : 0;
        uint32_t r0 = 0, r1 = 0, r2 = 0, r3 = 0, par = 0;
        uint32_t hi[4] = {};
        for (size_t i = 0; i < kSteps; ++i) {
            const uint8_t* p = d + 64 * i;
            uint32_t cur, t;
            cur = LoadLE32(p);      t = cur;  r0 ^= cur;
            cur = LoadLE32(p + 4);  t ^= cur; r1 ^= t;
            cur = LoadLE32(p + 8);  t ^= cur; r0 ^= cur;
            cur = LoadLE32(p + 12); t ^= cur; r2 ^= t;
            cur = LoadLE32(p + 16); t ^= cur; r0 ^= cur; r1 ^= cur;
            cur = LoadLE32(p + 20); t ^= cur; r1 ^= cur;
            cur = LoadLE32(p + 24); t ^= cur; r0 ^= cur;
            cur = LoadLE32(p + 28); t ^= cur; r3 ^= t;
            cur = LoadLE32(p + 32); t ^= cur; r0 ^= cur; r1 ^= cur; r2 ^= cur;
            cur = LoadLE32(p + 36); t ^= cur; r1 ^= cur; r2 ^= cur;
            cur = LoadLE32(p + 40); t ^= cur; r0 ^= cur; r2 ^= cur;
            cur = LoadLE32(p + 44); t ^= cur; r2 ^= cur;
            cur = LoadLE32(p + 48); t ^= cur; r0 ^= cur; r1 ^= cur;
            cur = LoadLE32(p + 52); t ^= cur; r1 ^= cur;
            cur = LoadLE32(p + 56); t ^= cur; r0 ^= cur;
            cur = LoadLE32(p + 60); t ^= cur;
            par ^= t;
            if constexpr (kStepBits > 0) if ((i & 1) == 0) hi[0] ^= t;
            if constexpr (kStepBits > 1) if ((i & 2) == 0) hi[1] ^= t;
            if constexpr (kStepBits > 2) if ((i & 4) == 0) hi[2] ^= t;
        }
        s.col = par;
        s.lo[0] = r0;
        s.lo[1] = r1;
        s.lo[2] = r2;
        s.lo[3] = r3;
        for (unsigned k = 0; k < 4; ++k) s.lo[4 + k] = k < kStepBits ? hi[k] : par;
        return s;
    }
}

// An address bit of a layout: bit `bit` of the byte index or of the bit number, maybe complemented.
struct AddrBit {
    bool index;
    uint8_t bit;
    bool invert = false;
};
struct Layout {
    AddrBit bits[12] = {};
    unsigned count = 0;
    // Serial lane 0 and 1 as table lanes (0: one lane of all bits).
    unsigned lanes[2] = {0, 0};
    constexpr void Add(AddrBit a) { bits[count++] = a; }
};

constexpr Layout ByteLayout(unsigned ib)
{
    Layout l;
    for (unsigned k = 0; k < ib; ++k) l.Add({true, uint8_t(k)});
    for (unsigned k = 0; k < 3; ++k) l.Add({false, uint8_t(k)});
    return l;
}
// 16-bit word codes: address bits 0-7 the word index, 8-9 the bit number's bits 1-2, 10 the byte.
constexpr Layout WordLayout(bool highIsEven, unsigned lane0, unsigned lane1)
{
    Layout l;
    l.lanes[0] = lane0;
    l.lanes[1] = lane1;
    for (unsigned k = 1; k <= 8; ++k) l.Add({true, uint8_t(k)});
    l.Add({false, 1});
    l.Add({false, 2});
    l.Add({true, 0, highIsEven});
    return l;
}

// Pair K of lane S: its mask and table look-up, the layout known when compiling.
template <const Layout& L, unsigned S, size_t K>
inline void TablePair(const WordSums& w, uint8_t all, Pairs& p)
{
    // Bit positions of the word: byte index bits 0 and 1, bit-number bits 0-2, and the lanes.
    constexpr uint32_t kByteBit[2] = {0xFF00FF00u, 0xFFFF0000u};
    constexpr uint32_t kNumberBit[3] = {0xAAAAAAAAu, 0xCCCCCCCCu, 0xF0F0F0F0u};
    constexpr uint32_t kLane[3] = {0xFFFFFFFFu, 0x55555555u, 0xAAAAAAAAu};
    constexpr uint32_t kLaneMask = kLane[L.lanes[S]];
    constexpr AddrBit a = L.bits[K];
    uint8_t one = 0, zero = 0;
    if constexpr (!a.index || a.bit < 2) {
        constexpr uint32_t kMask = kLaneMask & (a.index ? kByteBit[a.bit] : kNumberBit[a.bit]);
        one = TableParity(w.col & kMask);
        zero = uint8_t(one ^ all);
    } else {
        zero = TableParity(w.lo[a.bit - 2] & kLaneMask);
        one = uint8_t(zero ^ all);
    }
    if constexpr (a.invert) std::swap(one, zero);
    p.one[S][K] = one;
    p.zero[S][K] = zero;
}

template <const Layout& L, unsigned S, size_t... K>
inline void TableLane(const WordSums& w, Pairs& p, std::index_sequence<K...>)
{
    constexpr uint32_t kLane[3] = {0xFFFFFFFFu, 0x55555555u, 0xAAAAAAAAu};
    const uint8_t all = TableParity(w.col & kLane[L.lanes[S]]);
    (TablePair<L, S, K>(w, all, p), ...);
}

template <const Layout& L, size_t N>
Pairs TablePairs(const uint8_t* d)
{
    const WordSums w = WordFold<N / 4>(d);
    Pairs p;
    TableLane<L, 0>(w, p, std::make_index_sequence<L.count>());
    if constexpr (L.lanes[0] != L.lanes[1]) TableLane<L, 1>(w, p, std::make_index_sequence<L.count>());
    return p;
}

constexpr Layout kByte9 = ByteLayout(9);
constexpr Layout kByte8 = ByteLayout(8);
constexpr Layout kByte4 = ByteLayout(4);
// make_ecc_512: bits 0-6 the 32-bit word index, 7-11 the bit position in the big-endian word.
constexpr Layout kWord32 = [] {
    Layout l;
    for (unsigned k = 2; k <= 8; ++k) l.Add({true, uint8_t(k)});
    for (unsigned k = 0; k < 3; ++k) l.Add({false, uint8_t(k)});
    l.Add({true, 0, true});
    l.Add({true, 1, true});
    return l;
}();
constexpr Layout kImi6b = WordLayout(false, 2, 1);      // lane 0: the odd bit numbers
constexpr Layout kMonahans1 = WordLayout(false, 1, 2);  // lane 0: the even bit numbers
constexpr Layout kMonahans2 = WordLayout(true, 1, 2);

// Byte-addressed: address bits 0..ib-1 = byte index, ib..ib+2 = bit number.
Pairs ByteAddressed(const uint8_t* d, size_t n, unsigned ib)
{
    return SerialPairs(d, n, ib + 3, [ib](size_t i, unsigned j, unsigned&) { return uint32_t(i) | j << ib; });
}

template <bool Table>
void SerialEccGen3(const uint8_t* d, uint8_t* out)
{
    const Pairs p = Table ? TablePairs<kByte9, 512>(d) : ByteAddressed(d, 512, 9);
    const auto& o = p.one[0];
    const auto& z = p.zero[0];
    out[0] = Pack(o[3], z[3], o[2], z[2], o[1], z[1], o[0], z[0]);
    out[1] = Pack(o[7], z[7], o[6], z[6], o[5], z[5], o[4], z[4]);
    out[2] = Pack(o[11], z[11], o[10], z[10], o[9], z[9], o[8], z[8]);
}

template <bool Table>
void SerialEccGenS(const uint8_t* d, uint8_t* out)
{
    SerialEccGen3<Table>(d, out);
    for (int k = 0; k < 3; ++k) out[k] = uint8_t(~out[k]);
}

template <bool Table>
void SerialMakeEcc512(const uint8_t* d, uint8_t* out)
{
    // w = i / 4 (bits 0-6), q = (3 - i % 4) * 8 + j (bits 7-11).
    const Pairs p = Table ? TablePairs<kWord32, 512>(d) : SerialPairs(d, 512, 12, [](size_t i, unsigned j, unsigned&) {
        return uint32_t(i / 4) | uint32_t((3 - i % 4) * 8 + j) << 7;
    });
    const auto& o = p.one[0];
    const auto& z = p.zero[0];
    out[0] = Pack(o[1], z[1], o[0], z[0], o[11], z[11], o[10], z[10]);
    out[1] = Pack(o[5], z[5], o[4], z[4], o[3], z[3], o[2], z[2]);
    out[2] = Pack(o[9], z[9], o[8], z[8], o[7], z[7], o[6], z[6]);
}

template <bool Table>
void SerialImi6b(const uint8_t* d, uint8_t* out)
{
    // Bit b of bus word k (read little-endian) goes to stream b & 1 (1 = odd = s1), bit b >> 1.
    const Pairs p = Table ? TablePairs<kImi6b, 512>(d) : SerialPairs(d, 512, 11, [](size_t i, unsigned j, unsigned& lane) {
        const unsigned b = j + 8 * unsigned(i % 2);
        lane = (b & 1) ? 0 : 1;
        return uint32_t(i / 2) | (b >> 1) << 8;
    });
    struct S {
        uint8_t c, l, lc;
    } s[2];
    for (int t = 0; t < 2; ++t) {
        const auto& o = p.one[t];
        const auto& z = p.zero[t];
        const unsigned all = o[0] ^ z[0];
        s[t].l = s[t].lc = 0;
        for (unsigned k = 0; k < 8; ++k) {
            s[t].l = uint8_t(s[t].l | o[k] << k);
            s[t].lc = uint8_t(s[t].lc | z[k] << k);
        }
        s[t].c = Pack(o[10], z[10], o[9], z[9], o[8], z[8], 0, all);
    }
    auto B = [](uint8_t v, unsigned n) { return unsigned(v >> n) & 1u; };
    const S& a = s[0];
    const S& b = s[1];
    for (int k = 0; k < 8; ++k) out[k] = 0xFF;
    out[8] = Pack(B(a.lc, 4), B(b.lc, 4), B(a.lc, 3), B(b.lc, 3), B(a.lc, 2), B(b.lc, 2), B(a.lc, 1), B(b.lc, 1));
    out[9] = Pack(B(a.lc, 0), B(b.lc, 0), B(a.c, 6), B(b.c, 6), B(a.c, 4), B(b.c, 4), B(a.c, 2), B(b.c, 2));
    out[10] = Pack(B(a.l, 1), B(b.l, 1), B(a.l, 0), B(b.l, 0), B(a.c, 7), B(b.c, 7), B(a.c, 5), B(b.c, 5));
    out[11] =
        Pack(B(a.c, 3), B(b.c, 3), B(a.lc, 7), B(b.lc, 7), B(a.lc, 6), B(b.lc, 6), B(a.lc, 5), B(b.lc, 5));
    out[12] = Pack(0, 0, 0, 0, B(a.l, 7), B(b.l, 7), B(a.l, 6), B(b.l, 6));
    out[13] = Pack(B(a.l, 5), B(b.l, 5), B(a.l, 4), B(b.l, 4), B(a.l, 3), B(b.l, 3), B(a.l, 2), B(b.l, 2));
    out[14] = out[15] = 0xFF;
}

template <int Mode, bool Table>
void SerialMonahans(const uint8_t* d, uint8_t* out)
{
    // Address bits 0-7 = bus word, 8-10 = p1-p3; lane 0 = E (p0 = 0), 1 = O.
    const Pairs p = Table ? TablePairs<Mode == 2 ? kMonahans2 : kMonahans1, 512>(d) : SerialPairs(d, 512, 11, [](size_t i, unsigned j, unsigned& lane) {
        const bool high = (Mode == 2) == (i % 2 == 0);
        const unsigned pos = j + (high ? 8 : 0);
        lane = pos & 1;
        return uint32_t(i / 2) | (pos >> 1) << 8;
    });
    auto z = [&](unsigned k) { return std::pair<unsigned, unsigned>{p.zero[1][k], p.zero[0][k]}; };
    auto o = [&](unsigned k) { return std::pair<unsigned, unsigned>{p.one[1][k], p.one[0][k]}; };
    auto pk = [](std::pair<unsigned, unsigned> a, std::pair<unsigned, unsigned> b,
                 std::pair<unsigned, unsigned> c, std::pair<unsigned, unsigned> e) {
        return Pack(a.first, a.second, b.first, b.second, c.first, c.second, e.first, e.second);
    };
    const std::pair<unsigned, unsigned> none{0, 0};
    out[0] = pk(z(0), z(10), z(9), z(8));
    out[1] = pk(z(4), z(3), z(2), z(1));
    out[2] = pk(o(8), z(7), z(6), z(5));
    out[3] = pk(o(1), o(0), o(10), o(9));
    out[4] = pk(o(5), o(4), o(3), o(2));
    out[5] = pk(none, none, o(7), o(6));
}

template <bool Table>
void SerialGetEccVal(const uint8_t* d, uint8_t* out)
{
    const Pairs p = Table ? TablePairs<kByte9, 512>(d) : ByteAddressed(d, 512, 9);
    const auto& o = p.one[0];
    const auto& z = p.zero[0];
    out[0] = Pack(z[4], z[3], z[2], z[1], z[0], z[11], z[10], z[9]);
    out[1] = Pack(0, 0, 0, 0, z[8], z[7], z[6], z[5]);
    out[2] = Pack(o[4], o[3], o[2], o[1], o[0], o[11], o[10], o[9]);
    out[3] = Pack(0, 0, 0, 0, o[8], o[7], o[6], o[5]);
}

template <bool Table>
void SerialEcc256(const uint8_t* d, uint8_t* out)
{
    const Pairs p = Table ? TablePairs<kByte8, 256>(d) : ByteAddressed(d, 256, 8);
    auto o = [&](unsigned k) { return 1u ^ p.one[0][k]; };
    auto z = [&](unsigned k) { return 1u ^ p.zero[0][k]; };
    out[0] = Pack(0, z(7), z(6), z(5), z(4), z(3), z(2), z(1));
    out[1] = Pack(z(0), z(10), z(9), z(8), 0, o(7), o(6), o(5));
    out[2] = Pack(o(4), o(3), o(2), o(1), o(0), o(10), o(9), o(8));
}

template <bool Table>
void SerialCompute256(const uint8_t* d, uint8_t* out)
{
    const Pairs p = Table ? TablePairs<kByte8, 256>(d) : ByteAddressed(d, 256, 8);
    auto o = [&](unsigned k) { return 1u ^ p.one[0][k]; };
    auto z = [&](unsigned k) { return 1u ^ p.zero[0][k]; };
    out[0] = Pack(o(7), z(7), o(6), z(6), o(5), z(5), o(4), z(4));
    out[1] = Pack(o(3), z(3), o(2), z(2), o(1), z(1), o(0), z(0));
    out[2] = Pack(o(10), z(10), o(9), z(9), o(8), z(8), 1, 1);
}

template <bool Table>
void SerialEcc8(const uint8_t* d, uint8_t* out)
{
    const Pairs p = Table ? TablePairs<kByte4, 8>(d) : ByteAddressed(d, 8, 4);  // index bits 0-3 of a 16-byte index
    auto o = [&](unsigned k) { return 1u ^ p.one[0][k]; };
    auto z = [&](unsigned k) { return 1u ^ p.zero[0][k]; };
    out[0] = Pack(0, z(3), z(2), z(1), z(0), z(6), z(5), z(4));
    out[1] = Pack(0, o(3), o(2), o(1), o(0), o(6), o(5), o(4));
}

// ------------------------------------------------------------------ bit-serial BCH

// Remainder register of r bits, one message bit per step.
class SerialBch {
public:
    explicit SerialBch(const std::vector<uint8_t>& gen) : m_r(unsigned(gen.size() - 1)), m_g(gen)
    {
        m_nw = (m_r + 31) / 32;
        m_mask.assign(m_nw, 0);
        for (unsigned k = 0; k < m_r; ++k) {
            if (gen[k]) m_mask[k / 32] |= 1u << (k % 32);  // word k / 32 holds R_k at bit k % 32
        }
    }
    // Bits in feeding order from the bytes: LSB or MSB first, optionally inverted and pair-swapped.
    std::vector<uint8_t> Remainder(const uint8_t* d, size_t n, bool lsb, bool invert, bool swap16) const
    {
        std::vector<uint32_t> reg(m_nw, 0);
        const unsigned top = m_r - 1;
        for (size_t k = 0; k < n; ++k) {
            const uint8_t b = d[swap16 ? (k ^ 1) : k];
            for (unsigned t = 0; t < 8; ++t) {
                unsigned bit = (b >> (lsb ? t : 7 - t)) & 1;
                if (invert) bit ^= 1;
                const unsigned fb = ((reg[top / 32] >> (top % 32)) & 1) ^ bit;
                for (unsigned w = m_nw - 1; w > 0; --w) reg[w] = reg[w] << 1 | reg[w - 1] >> 31;
                reg[0] <<= 1;
                if (m_r % 32) reg[m_nw - 1] &= (1u << (m_r % 32)) - 1;
                if (fb) {
                    for (unsigned w = 0; w < m_nw; ++w) reg[w] ^= m_mask[w];
                }
            }
        }
        std::vector<uint8_t> rem(m_r);
        for (unsigned k = 0; k < m_r; ++k) rem[k] = uint8_t((reg[k / 32] >> (k % 32)) & 1);
        return rem;
    }

private:
    unsigned m_r;
    unsigned m_nw = 0;
    std::vector<uint8_t> m_g;
    std::vector<uint32_t> m_mask;
};

const SerialBch& Serial13()
{
    static const SerialBch s(Bch13Code().Generator());
    return s;
}
const ecc::BchCode& Code15()
{
    static const ecc::BchCode c(15, 16, 0x8003);
    return c;
}
const SerialBch& Serial15()
{
    static const SerialBch s(Code15().Generator());
    return s;
}

void SerialBootRom(const uint8_t* d, uint8_t* out)
{
    const std::vector<uint8_t> r = Serial15().Remainder(d, 2080, true, false, false);
    for (int i = 0; i < 30; ++i) {
        out[i] = 0;
        for (int j = 0; j < 8; ++j) out[i] = uint8_t(out[i] | r[size_t(8 * i + 7 - j)] << j);
    }
}

void SerialImx28(const uint8_t* d, size_t n, uint8_t* out)
{
    const std::vector<uint8_t> r = Serial13().Remainder(d, n, true, false, false);
    for (int k = 0; k < 13; ++k) {
        out[k] = 0;
        for (int b = 0; b < 8; ++b) out[k] = uint8_t(out[k] | r[size_t(96 - 8 * k + (7 - b))] << b);
    }
}

void SerialMx51(const uint8_t* d, uint8_t* out)
{
    const std::vector<uint8_t> r = Serial13().Remainder(d, 524, false, true, true);
    uint8_t bk[13];  // bit j of B_k = NOT R(8k + j)
    for (int k = 0; k < 13; ++k) {
        bk[k] = 0;
        for (int j = 0; j < 8; ++j) bk[k] = uint8_t(bk[k] | (1 ^ r[size_t(8 * k + j)]) << j);
    }
    const int order[12] = {11, 12, 9, 10, 7, 8, 5, 6, 3, 4, 1, 2};
    for (int k = 0; k < 12; ++k) out[k] = bk[order[k]];
    out[12] = 0xFF;
    out[13] = bk[0];
}

void SerialBchEcc(const uint8_t* d, uint8_t* out)
{
    const std::vector<uint8_t> r = Serial13().Remainder(d, 512, false, false, false);
    for (int k = 0; k < 13; ++k) {
        out[k] = 0;
        for (int b = 0; b < 8; ++b) out[k] = uint8_t(out[k] | r[size_t(103 - 8 * k - b)] << (7 - b));
    }
}

// ------------------------------------------------------------------ encoders over a page

struct Encoder {
    std::string name;
    size_t block;       // bytes per call
    size_t code_bytes;  // bytes written per call
    size_t calls;       // calls per page
    std::function<void(const uint8_t*, uint8_t*)> fast;
    std::function<void(const uint8_t*, uint8_t*)> serial;
    // The reference the encoder is measured against: the table-driven form of a Hamming code (the
    // same code), or the MSB-first twin of an LSB-first BCH code (same field and strength).
    std::function<void(const uint8_t*, uint8_t*)> reference = nullptr;
    bool reference_same_code = true;
};

sim::host::SimHost g_host;
ECC_iMX28* g_imx28 = nullptr;

std::vector<Encoder> Encoders()
{
    return {
        {"EccGen3", 512, 3, 4,
         [](const uint8_t* d, uint8_t* o) {
             EccGen3(d, false);
             std::memcpy(o, ecc_gen, 3);
         },
         SerialEccGen3<false>, SerialEccGen3<true>},
        {"EccGen_S", 512, 3, 4, [](const uint8_t* d, uint8_t* o) { EccGen_S(d, o); }, SerialEccGenS<false>, SerialEccGenS<true>},
        {"make_ecc_512", 512, 3, 4,
         [](const uint8_t* d, uint8_t* o) {
             make_ecc_512(d);
             std::memcpy(o, ecc_gen, 3);
         },
         SerialMakeEcc512<false>, SerialMakeEcc512<true>},
        {"EccGen_IMI6B", 512, 16, 4, [](const uint8_t* d, uint8_t* o) { EccGen_IMI6B(d, o); }, SerialImi6b<false>, SerialImi6b<true>},
        {"ECC_Monahans_6BYTE/mode1", 512, 6, 4,
         [](const uint8_t* d, uint8_t* o) { ECC_Monahans_6BYTE(d, o, 1); }, SerialMonahans<1, false>, SerialMonahans<1, true>},
        {"ECC_Monahans_6BYTE/mode2", 512, 6, 4,
         [](const uint8_t* d, uint8_t* o) { ECC_Monahans_6BYTE(d, o, 2); }, SerialMonahans<2, false>, SerialMonahans<2, true>},
        {"GetECCVal", 512, 4, 4, [](const uint8_t* d, uint8_t* o) { GetECCVal(d, o); }, SerialGetEccVal<false>, SerialGetEccVal<true>},
        {"make_ecc_256_ECC2", 256, 3, 8, [](const uint8_t* d, uint8_t* o) { make_ecc_256_ECC2(o, d); },
         SerialEcc256<false>, SerialEcc256<true>},
        {"Compute256", 256, 3, 8, [](const uint8_t* d, uint8_t* o) { Compute256(d, o); }, SerialCompute256<false>,
         SerialCompute256<true>},
        {"make_ecc_8_ECC2", 8, 2, 256, [](const uint8_t* d, uint8_t* o) { make_ecc_8_ECC2(o, d); },
         SerialEcc8<false>, SerialEcc8<true>},
        {"CalBootRomEcc", 2080, 30, 1, [](const uint8_t* d, uint8_t* o) { CalBootRomEcc(d, o); },
         SerialBootRom, [](const uint8_t* d, uint8_t* o) { Code15().Encode(d, 2080, o); }, false},
        {"ECC_iMX28::BCH_8bits_m13", 512, 13, 4,
         [](const uint8_t* d, uint8_t* o) {
             g_imx28->BCH_8bits_m13(d, o, 1);
             // The per-call trace line would otherwise pile up (cleared now and then, not per call).
             static unsigned calls = 0;
             if (++calls % 4096 == 0) sim::ose::DebugClear();
         },
         [](const uint8_t* d, uint8_t* o) { SerialImx28(d, 512, o); },
         [](const uint8_t* d, uint8_t* o) { Bch13Code().Encode(d, 512, o); }, false},
        // The same code without the per-call trace line of the class above.
        {"imx28_bbt::BchParity", 512, 13, 4,
         [](const uint8_t* d, uint8_t* o) { imx28_bbt::BchParity(d, 512, o); },
         [](const uint8_t* d, uint8_t* o) { SerialImx28(d, 512, o); },
         [](const uint8_t* d, uint8_t* o) { Bch13Code().Encode(d, 512, o); }, false},
        {"ECC_Skip_MX51_14BYTE", 524, 14, 4, [](const uint8_t* d, uint8_t* o) { ECC_Skip_MX51_14BYTE(d, o); },
         SerialMx51},
        {"bch_ecc", 512, 13, 4, [](const uint8_t* d, uint8_t* o) { bch_ecc(d, 512, o, 13, 8); },
         SerialBchEcc},
    };
}

enum class Form { Fast, Serial, Reference };

void Run(benchmark::State& state, const Encoder& e, Form form)
{
    const std::vector<uint8_t> page = RandomBytes(e.block * e.calls);
    std::vector<uint8_t> out(e.code_bytes * e.calls + 64);
    const auto& fn = form == Form::Fast ? e.fast : form == Form::Serial ? e.serial : e.reference;
    for (auto _ : state) {
        for (size_t c = 0; c < e.calls; ++c) fn(page.data() + c * e.block, out.data() + c * e.code_bytes);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

// Console output plus a closing table of fast and bit-serial throughput.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median of each is kept (run them interleaved, the machine's load
        // then weighs on the encoder and its reference alike); without, the single run.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.run_type != Run::RT_Iteration && !median) continue;
            auto it = r.counters.find("bytes_per_second");
            if (it == r.counters.end()) continue;
            const std::string name = r.run_name.str();
            if (median) {
                m_rate[name] = double(it->second) / 1e6;
                m_median[name] = true;
            } else if (!m_median[name]) {
                m_rate[name] = double(it->second) / 1e6;
            }
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %10s %12s %10s  %-14s %8s\n", "encoder (2048-byte page)", "MB/s", "serial MB/s",
                    "ref MB/s", "reference", "x ref");
        for (const Encoder& e : Encoders()) {
            const double f = m_rate["fast/" + e.name], s = m_rate["serial/" + e.name];
            const double r = m_rate["reference/" + e.name];
            // Forms left out by a filter show as "-".
            if (f == 0) continue;
            char serial[32] = "-";
            if (s != 0) std::snprintf(serial, sizeof serial, "%.2f", s);
            if (r == 0) {
                std::printf("%-28s %10.1f %12s\n", e.name.c_str(), f, serial);
                continue;
            }
            std::printf("%-28s %10.1f %12s %10.1f  %-14s %7.2fx\n", e.name.c_str(), f, serial, r,
                        e.reference_same_code ? "table-driven" : "MSB-first twin", f / r);
        }
    }

private:
    std::map<std::string, double> m_rate;
    std::map<std::string, bool> m_median;
};

}  // namespace

int main(int argc, char** argv)
{
    ECC_iMX28 imx28(&g_host);
    imx28.Initialize();
    g_imx28 = &imx28;

    // The serial forms must be the same codes.
    for (const Encoder& e : Encoders()) {
        const std::vector<uint8_t> page = RandomBytes(e.block * e.calls);
        for (size_t c = 0; c < e.calls; ++c) {
            std::vector<uint8_t> a(e.code_bytes), b(e.code_bytes);
            e.fast(page.data() + c * e.block, a.data());
            e.serial(page.data() + c * e.block, b.data());
            if (a != b) {
                std::fprintf(stderr, "%s: bit-serial form disagrees with the encoder\n", e.name.c_str());
                return 1;
            }
            if (e.reference && e.reference_same_code) {
                std::vector<uint8_t> t(e.code_bytes);
                e.reference(page.data() + c * e.block, t.data());
                if (a != t) {
                    std::fprintf(stderr, "%s: table-driven form disagrees with the encoder\n", e.name.c_str());
                    return 1;
                }
            }
        }
    }

    static const std::vector<Encoder> encoders = Encoders();
    for (const Encoder& e : encoders) {
        benchmark::RegisterBenchmark(("fast/" + e.name).c_str(),
                                     [&e](benchmark::State& s) { Run(s, e, Form::Fast); });
        if (e.reference)
            benchmark::RegisterBenchmark(("reference/" + e.name).c_str(),
                                         [&e](benchmark::State& s) { Run(s, e, Form::Reference); });
        benchmark::RegisterBenchmark(("serial/" + e.name).c_str(),
                                     [&e](benchmark::State& s) { Run(s, e, Form::Serial); });
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
