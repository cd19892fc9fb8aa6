// Hamming spare codes: one layout table per format over the address-pair parities.
#include "EccHammingSpare.h"

#include <bit>

#include "Crc.h"
#include "EccHamming.h"
#include "HammingParity.h"
#include "PairParity.h"
#include "frame/LM_Phapi.h"

using ecc::AddressPairs;
using ecc::PackCode;
using ecc::PairBit;
using ecc::PairsOf;
using namespace ecc::pair_bit;

namespace {
constexpr const char* kFile = "EccHammingSpare";

// Layouts: entry 8k + j is bit j of code byte k.

constexpr PairBit kGenM8[24] = {
    NHi(3),  NLo(3),  NHi(4), NLo(4), NLo(5), NHi(5), NLo(6),  NHi(6),   //
    NLo(7),  NHi(7),  NLo(8), NHi(8), NLo(9), NHi(9), NLo(10), NHi(10),  //
    NLo(11), NHi(11), NLo(0), NHi(0), NLo(1), NHi(1), NLo(2),  NHi(2),
};
// With a 16-bit bus, address bit 3 tells the two bytes of a word apart, so its pair sits at the
// end with the column pairs and the line pairs start at address bit 4. The order inside a pair is
// not uniform (bits 3 and 4 have NHi first), so entries must not be sorted.
constexpr PairBit kGenM16[24] = {
    NHi(4), NLo(4), NLo(5), NHi(5), NLo(6),  NHi(6),  NLo(7),  NHi(7),   //
    NLo(8), NHi(8), NLo(9), NHi(9), NLo(10), NHi(10), NLo(11), NHi(11),  //
    NLo(0), NHi(0), NLo(1), NHi(1), NLo(2),  NHi(2),  NHi(3),  NLo(3),
};
// Three bytes have bit addresses 0 to 23, which need five address bits and so ten parities; the
// six bits left over in the second code byte are set.
constexpr PairBit kGenS8[16] = {
    NLo(3), NHi(3), NLo(4), NHi(4), NLo(0), NHi(0), NLo(1), NHi(1),  //
    NLo(2), NHi(2), One(),  One(),  One(),  One(),  One(),  One(),
};
constexpr PairBit kGenS16[16] = {
    NLo(4), NHi(4), NLo(0), NHi(0), NLo(1), NHi(1), NLo(2), NHi(2),  //
    NLo(3), NHi(3), One(),  One(),  One(),  One(),  One(),  One(),
};
// Bits 0-5 the complemented column accumulator, then Q (index bit clear) and P (set) interleaved.
constexpr std::array<PairBit, 32> DclLayout()
{
    std::array<PairBit, 32> l{};
    const PairBit col[6] = {NLo(0), NHi(0), NLo(1), NHi(1), NLo(2), NHi(2)};
    for (unsigned k = 0; k < 6; ++k) l[k] = col[k];
    // Thirteen pairs fill bits 6 to 31 exactly. They cover byte index bits 0 to 12, so the layout
    // can tell apart at most 8192 bytes.
    for (unsigned k = 0; k < 13; ++k) {
        l[6 + 2 * k] = NLo(3 + k);
        l[7 + 2 * k] = NHi(3 + k);
    }
    return l;
}
constexpr std::array<PairBit, 32> kDcl = DclLayout();

constexpr std::array<PairBit, 32> SwEccLayout()
{
    // Bits 0-11 take the parities of the set halves and bits 12-23 those of the clear halves, not
    // complemented, so zero data codes to 0. A lone set bit at address 9 gives 0x009 below and
    // 0xFF6 above: 0x00FF6009.
    std::array<PairBit, 32> l{};
    for (unsigned k = 0; k < 3; ++k) {
        l[k] = Hi(k);
        l[12 + k] = Lo(k);
    }
    for (unsigned k = 0; k < 9; ++k) {
        l[3 + k] = Hi(3 + k);
        l[15 + k] = Lo(3 + k);
    }
    for (unsigned k = 24; k < 32; ++k) l[k] = Zero();
    return l;
}
constexpr std::array<PairBit, 32> kSwEcc = SwEccLayout();

// Bits 0-(n-1) = P1(0..n-1), then zeros to 16; bits 16.. = P0 likewise.
constexpr std::array<PairBit, 32> OneZeroWords(unsigned n)
{
    std::array<PairBit, 32> l{};
    for (unsigned k = 0; k < 16; ++k) {
        l[k] = k < n ? Hi(k) : Zero();
        l[16 + k] = k < n ? Lo(k) : Zero();
    }
    return l;
}
// Twelve address bits number the 4096 bits of 512 bytes; kWsp below needs only eleven for its
// 256-byte chunks.
constexpr std::array<PairBit, 32> kLexmark = OneZeroWords(12);
constexpr std::array<PairBit, 32> kWsp = OneZeroWords(11);

// Here the halves are not interleaved: bytes 0-1 hold the set halves and bytes 2-3 the clear ones.
// In each half the byte with address bits 8-11 comes first, its upper nibble filled with ones.
constexpr PairBit kMecc[32] = {
    NHi(8), NHi(9), NHi(10), NHi(11), One(),  One(),  One(),  One(),   //
    NHi(0), NHi(1), NHi(2),  NHi(3),  NHi(4), NHi(5), NHi(6), NHi(7),  //
    NLo(8), NLo(9), NLo(10), NLo(11), One(),  One(),  One(),  One(),   //
    NLo(0), NLo(1), NLo(2),  NLo(3),  NLo(4), NLo(5), NLo(6), NLo(7),
};
// The first three bytes are ordinary interleaved pairs. Byte 3 depends only on NAll, which appears
// twice between fixed ones, so it is either 0xF0 or 0xA0.
constexpr PairBit kGbbmPia[32] = {
    NLo(3),  NHi(3),  NLo(4), NHi(4), NLo(5), NHi(5), NLo(6),  NHi(6),   //
    NLo(7),  NHi(7),  NLo(8), NHi(8), NLo(9), NHi(9), NLo(10), NHi(10),  //
    NLo(11), NHi(11), NLo(0), NHi(0), NLo(1), NHi(1), NLo(2),  NHi(2),   //
    Zero(),  Zero(),  Zero(), Zero(), NAll(), One(),  NAll(),  One(),
};
// o bits 0-23 as the format lists them, stored rotated right by 4: code bit k = o bit (k + 4) mod 24.
constexpr std::array<PairBit, 24> XsrLayout(bool word16)
{
    std::array<PairBit, 24> o{};
    // Both bus widths give twelve pairs (9 + 3 or 8 + 4), so o is filled exactly; address bit 3
    // merely moves from the line group to the column group.
    const unsigned lines = word16 ? 8 : 9, first = word16 ? 4 : 3, cols = word16 ? 4 : 3;
    unsigned q = 0;
    for (unsigned j = 0; j < lines; ++j) {
        o[q++] = NLo(first + j);
        o[q++] = NHi(first + j);
    }
    for (unsigned n = 0; n < cols; ++n) {
        o[q++] = NLo(n);
        o[q++] = NHi(n);
    }
    std::array<PairBit, 24> l{};
    // For the 8-bit layout o[0] = NLo(3) ends up in code bit 20, while code bit 0 takes o[4] =
    // NLo(5).
    for (unsigned k = 0; k < 24; ++k) l[k] = o[(k + 4) % 24];
    return l;
}
constexpr std::array<PairBit, 24> kXsr8 = XsrLayout(false);
constexpr std::array<PairBit, 24> kXsr16 = XsrLayout(true);

// Plain parities without complement: byte 0 has the clear halves of address bits 0-7, byte 1 the
// set halves, and byte 2 the clear and set halves of bits 8-11 in its low and high nibble.
constexpr PairBit kHamming3[24] = {
    Lo(0), Lo(1), Lo(2),  Lo(3),  Lo(4), Lo(5), Lo(6),  Lo(7),  //
    Hi(0), Hi(1), Hi(2),  Hi(3),  Hi(4), Hi(5), Hi(6),  Hi(7),  //
    Lo(8), Lo(9), Lo(10), Lo(11), Hi(8), Hi(9), Hi(10), Hi(11),
};

// Code bytes L, H, C, 0 (bit 0 first); the index-bit pairs past bit 1 count only over more than
// four bytes.
constexpr std::array<PairBit, 32> VoicemateLayout(bool wide)
{
    std::array<PairBit, 32> l{};
    for (auto& b : l) b = Zero();
    for (unsigned k = 0; k < 7; ++k) {
        // For at most four bytes the higher index bits are clear at each address, so their Lo
        // parity would equal the overall parity. Stopping here keeps those code bits zero instead.
        if (k >= 2 && !wide) break;
        l[2 * k] = Lo(3 + k);
        l[2 * k + 1] = Hi(3 + k);
    }
    for (unsigned k = 0; k < 3; ++k) {
        l[16 + 2 * k] = Lo(k);
        l[17 + 2 * k] = Hi(k);
    }
    return l;
}
constexpr std::array<PairBit, 32> kVoicemateWide = VoicemateLayout(true);
constexpr std::array<PairBit, 32> kVoicemateWord = VoicemateLayout(false);

uint32_t LE32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// Layout entry i becomes bit i of the result, whatever the host's byte order. The layout must have
// 32 entries, since four code bytes are packed.
uint32_t Code32(const AddressPairs& p, const PairBit* layout)
{
    uint8_t b[4];
    PackCode(p, layout, 4, b);
    return LE32(b);
}

constexpr unsigned Par8(unsigned v)
{
    return unsigned(std::popcount(v & 0xFFu) & 1);
}

constexpr std::array<uint8_t, 256> CpTable()
{
    // Bits 0-5 are the column parities, clear half before set half, bit 6 is the parity of the
    // whole byte and bit 7 stays 0; v = 0x01 gives 0x55. As each bit is a parity, the entry of the
    // XOR of several bytes is the XOR of their entries.
    std::array<uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) {
        t[v] = uint8_t(Par8(v & 0x55) | Par8(v & 0xAA) << 1 | Par8(v & 0x33) << 2 | Par8(v & 0xCC) << 3 |
                       Par8(v & 0x0F) << 4 | Par8(v & 0xF0) << 5 | Par8(v) << 6);
    }
    return t;
}
}  // namespace

void ECC_GenM(uint8_t* code, const uint8_t* data, uint8_t width)
{
    // Any width other than BW_X08 selects the 16-bit layout; no value is rejected.
    PackCode(PairsOf(data, 512), width == BW_X08 ? kGenM8 : kGenM16, 3, code);
}

void ECC_GenS(uint8_t* code, const uint8_t* data, uint8_t width)
{
    PackCode(PairsOf(data, 3), width == BW_X08 ? kGenS8 : kGenS16, 2, code);
}

namespace gbbm2_xsr {

void StoreSectorCode(const uint8_t* sector, uint8_t* piece16)
{
    uint8_t code[3];
    PackCode(PairsOf(sector, 512, 2), kGenM16, 3, code);
    // Byte 11 has to be moved to byte 10 before the code overwrites it. For the same reason a
    // second call on the same piece would replace the moved byte with code[2].
    piece16[10] = piece16[11];
    piece16[8] = code[1];
    piece16[9] = code[0];
    piece16[11] = code[2];
}

}  // namespace gbbm2_xsr

namespace {
// The Compute256 code of 256 bytes whose index bit 0 is flipped when `exchanged` (the bytes of every
// pair exchanged): LP = index bit set, LPN = clear; code[0] = NOT(LP7, LPN7 .. LP4, LPN4) from bit 7
// down, code[1] the same of index bits 3-0, code[2] = NOT(CP5 .. CP0) in bits 7-2, bits 1-0 set.
void AtmelCode256(const uint8_t* data, bool exchanged, uint8_t* code)
{
    const ecc::ParityFold f = ecc::FoldBlock<64, ecc::WordLoad::LittleEndian>(data);
    ecc::PairParity i[8];
    // The index bits must be asked for with the load order used for the fold, because that order
    // decides where each byte sits in its 32-bit word.
    for (unsigned k = 0; k < 8; ++k) i[k] = ecc::Pair(f, ecc::ByteIndexBit(k, ecc::WordLoad::LittleEndian));
    // Moving byte i to i ^ 1 changes no other index bit and no bit number, so swapping this one
    // pair replaces copying the data. A lone set bit in byte 0 is then coded as if it were in byte
    // 1.
    if (exchanged) i[0] = {i[0].zero, i[0].one};
    const ecc::PairParity j0 = ecc::Pair(f, ecc::ByteBitBit(0)), j1 = ecc::Pair(f, ecc::ByteBitBit(1));
    const ecc::PairParity j2 = ecc::Pair(f, ecc::ByteBitBit(2));
    code[0] = uint8_t(~ecc::PackPairs(i[7], i[6], i[5], i[4]));
    code[1] = uint8_t(~ecc::PackPairs(i[3], i[2], i[1], i[0]));
    code[2] = uint8_t(~ecc::PackPairs(j2, j1, j0, {0, 0}));
}
}  // namespace

void Compute256(const uint8_t* data, uint8_t* code)
{
    AtmelCode256(data, false, code);
}

void ECC_Monahans_2_3BByte(const uint8_t* sector, uint8_t* code)
{
    // Exchanging the bytes of every pair flips index bit 0 of each byte.
    for (unsigned h = 0; h < 2; ++h) AtmelCode256(sector + 256 * h, true, code + 3 * h);
}

uint32_t NANDCalcSwEcc(const uint8_t* data, uint32_t n)
{
    // The layout has nine index bits, enough for 512 bytes. With a smaller n the clear-half parity
    // of each unused index bit equals the overall parity, so those code bits are not simply zero.
    return Code32(PairsOf(data, n), kSwEcc.data());
}

void GenerateECCandCRC_512(const uint8_t* T, uint32_t* ecc, uint8_t* crc)
{
    *ecc = Code32(PairsOf(T, 512), kLexmark.data());
    *crc = uint8_t(ecc::Crc16Reflected8408(T, 512));
}

namespace lexmark_rba {

void SectorSpare(const uint8_t* sector, uint8_t* spare16)
{
    uint8_t t[512];
    // i ^ 3 reverses the bytes within each 32-bit word (0, 1, 2, 3 become 3, 2, 1, 0), and both
    // the ECC and the CRC are taken over this reversed copy.
    for (unsigned i = 0; i < 512; ++i) t[i] = sector[i ^ 3u];
    uint32_t ecc = 0;
    uint8_t crc = 0;
    GenerateECCandCRC_512(t, &ecc, &crc);
    spare16[0] = 0x00;
    // The CRC byte is stored three times, and the loop below stores the 32-bit ECC three times in
    // little-endian order, which fills bytes 4 to 15.
    spare16[1] = spare16[2] = spare16[3] = crc;
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned b = 0; b < 4; ++b) spare16[4 + 4 * c + b] = uint8_t(ecc >> (8 * b));
    }
}

}  // namespace lexmark_rba

namespace mpf_mecc {

void ComputeECC_V1(const uint8_t* data, uint8_t* code)
{
    PackCode(PairsOf(data, 512), kMecc, 4, code);
}

}  // namespace mpf_mecc

namespace icera {

uint16_t mphalnand_ECCCalculate(const uint8_t* bytes, uint32_t n)
{
    const AddressPairs p = PairsOf(bytes, n);
    const unsigned x = p.column;
    // The four masks give bit numbers 0 to 7 the distinct patterns D, 7, C, A, 6, 9, 5, 3, so c
    // identifies a single flipped bit within its byte.
    const unsigned c = Par8(x & 0xE3) | Par8(x & 0x9A) << 1 | Par8(x & 0x57) << 2 | Par8(x & 0x2D) << 3;
    // Bit k of the XOR of the odd-parity bytes' indices is the line parity of index bit k (A3 + k).
    const uint32_t lines = p.one >> 3;
    // Twelve bits remain for the byte index, which covers 4096 bytes. If bit 0 of byte 5 is the
    // only set bit, the result is 0x005D.
    return uint16_t((lines << 4) | c);
}

}  // namespace icera

namespace gbbm_pia {

void GetECC(const uint8_t* data, uint8_t* code)
{
    PackCode(PairsOf(data, 512), kGbbmPia, 4, code);
}

}  // namespace gbbm_pia

namespace adi_xsr {

void GetECC(const uint8_t* data, uint8_t* code, uint8_t dev_word_size)
{
    // The check is needed because the choice below would treat each value but 1 as a 16-bit bus.
    if (dev_word_size != 1 && dev_word_size != 2)
        ExcErrorMsg(553, __LINE__, kFile, "Bus word size for the 3-byte code must be 1 or 2 bytes");
    PackCode(PairsOf(data, 512), dev_word_size == 1 ? kXsr8.data() : kXsr16.data(), 3, code);
}

}  // namespace adi_xsr

namespace datalight {

const std::array<uint8_t, 256> ECC_CP_TABLE = CpTable();

uint32_t DclEccGenerate(const uint8_t* data, uint32_t count)
{
    // For 512 bytes index bits 9-12 are clear throughout, so their NHi bits are 1 and their NLo
    // bits repeat the complement of the overall parity.
    return Code32(PairsOf(data, count), kDcl.data());
}

void SectorEccBytes(const uint8_t* sector, uint8_t* out3)
{
    const uint32_t r = DclEccGenerate(sector, 512);
    out3[0] = uint8_t(r >> 14);
    out3[1] = uint8_t(r >> 6);
    out3[2] = uint8_t((r & 0x3Fu) << 2 | 3u);
}

}  // namespace datalight

namespace wsp {
namespace {
uint8_t SelectedBits(const uint8_t* chunk, uint32_t s, bool selected)
{
    // A selector with a single bit below 2^11 is one address bit, so the pair parities already
    // hold the answer: s = 8 is address bit 3 and selects the odd bytes.
    if (s != 0 && (s & (s - 1)) == 0 && s < (1u << 11)) {
        const AddressPairs p = PairsOf(chunk, 256);
        const unsigned n = unsigned(std::countr_zero(s));
        return uint8_t(selected ? p.P1(n) : p.P0(n));
    }
    // Any other selector: the definition bit by bit.
    unsigned x = 0;
    // A bit counts as selected when its number shares at least one bit with s. With s = 0 nothing
    // is selected, so the selected parity is 0 and the other is the parity of the whole chunk.
    for (uint32_t n = 0; n < 2048; ++n) {
        if (((n & s) != 0) == selected) x ^= (chunk[n / 8] >> (n % 8)) & 1u;
    }
    return uint8_t(x);
}
}  // namespace

uint8_t calculate_ecc1(const uint8_t* chunk, uint32_t s)
{
    return SelectedBits(chunk, s, true);
}

uint8_t calculate_ecc2(const uint8_t* chunk, uint32_t s)
{
    return SelectedBits(chunk, s, false);
}

void ChunkParity(const uint8_t* chunk, uint8_t* out4)
{
    PackCode(PairsOf(chunk, 256), kWsp.data(), 4, out4);
}

void UpdateECCLargeBlk(const uint8_t* main, uint8_t* spare)
{
    // Each 16-byte spare group takes the codes of two chunks in its bytes 8-15 and keeps bytes
    // 0-7. Chunk 3 goes to 8 + 16 + 4 = 28; main must hold 2048 bytes and spare 64.
    for (unsigned c = 0; c < 8; ++c) ChunkParity(main + 256 * c, spare + 8 + 16 * (c / 2) + 4 * (c % 2));
}

}  // namespace wsp

namespace motorola {

void ECC_Hamming_3BYTE(const uint8_t* data, uint8_t* code, uint8_t mode)
{
    if (mode != 1 && mode != 2) ExcErrorMsg(553, __LINE__, kFile, "Hamming code mode must be 1 or 2");
    PackCode(PairsOf(data, 512, mode == 2 ? 1u : 0u), kHamming3, 3, code);
}

}  // namespace motorola

namespace voicemate2 {

uint32_t tools_calculate_ecc(const uint8_t* bytes, uint32_t n)
{
    return Code32(PairsOf(bytes, n), n > 4 ? kVoicemateWide.data() : kVoicemateWord.data());
}

}  // namespace voicemate2

namespace hyundai {

void Calculate_ECC(const uint8_t* data, uint8_t* out)
{
    EccGen3Into(data, true, out);
}

}  // namespace hyundai

namespace sg_bbt {

uint16_t* NAND_m_Ecc1Calculate(const uint8_t* data, uint16_t* out, uint32_t length)
{
    // Only whole 256-byte chunks are coded, one 16-bit word each; a shorter tail is skipped. The
    // returned pointer is just past the last word written.
    for (uint32_t c = 0; c + 256 <= length; c += 256) {
        uint32_t x = 0, even0 = 0, even1 = 0, evenHigh = 0;
        for (uint32_t i = 0; i < 256; ++i) {
            const uint8_t v = data[c + i];
            if (v == 0) continue;
            // Bits 2-10 of p are the byte offset's bits 0-7 and the bit number's bit 2.
            const uint32_t high = uint32_t(std::popcount(i)) & 1u;
            for (uint32_t b = 0; b < 8; ++b) {
                if ((v >> b & 1u) == 0) continue;
                const uint32_t p = 8 * i + b;
                // XORing the positions of the set bits yields the set-half parities of all eleven
                // address bits at once, so only the clear-half counts need toggling separately.
                x ^= p;
                even0 ^= (p & 1u) == 0;
                even1 ^= (p & 2u) == 0;
                // This toggles when bits 2-10 of p together have even parity; high is computed
                // once per byte because only bit 2 changes within it.
                evenHigh ^= (high ^ (b >> 2 & 1u)) == 0;
            }
        }
        *out++ = uint16_t((x & 0x7FF) | even0 << 12 | even1 << 13 | evenHigh << 15);
    }
    return out;
}

}  // namespace sg_bbt

namespace imx_nfc {

namespace {
// R(2k) = NOT P0(3 + k), R(2k + 1) = NOT P1(3 + k); C(2u) = NOT P0(u), C(2u + 1) = NOT P1(u).
constexpr PairBit kImxNfc512[24] = {
    NLo(4), NHi(4), NLo(5), NHi(5), NLo(6),  NHi(6),  NLo(7),  NHi(7),   //
    NLo(8), NHi(8), NLo(9), NHi(9), NLo(10), NHi(10), NLo(11), NHi(11),  //
    NLo(0), NHi(0), NLo(1), NHi(1), NLo(2),  NHi(2),  NLo(3),  NHi(3),
};
constexpr PairBit kImxNfc3[16] = {
    NLo(4), NHi(4), NLo(0), NHi(0), NLo(1), NHi(1), NLo(2), NHi(2),  //
    NLo(3), NHi(3), Zero(), Zero(), Zero(), Zero(), Zero(), Zero(),
};
uint32_t Packed(const uint8_t* data, size_t n, const PairBit* layout, size_t bytes)
{
    // Starting from zeros matters for the two-byte layout, which leaves out[2] untouched and so
    // bits 16-23 clear. The buffer limits bytes to 3.
    uint8_t out[3] = {0, 0, 0};
    PackCode(PairsOf(data, n), layout, bytes, out);
    return uint32_t(out[0]) | uint32_t(out[1]) << 8 | uint32_t(out[2]) << 16;
}
}  // namespace

void parity_code(uint8_t c, int out[9])
{
    int all = 0;
    for (int k = 0; k < 8; ++k) {
        out[k] = (c >> k) & 1;
        all ^= out[k];
    }
    // The ninth entry is 1 when c has an odd number of set bits; 0x0B has three, so out[8] = 1.
    out[8] = all;
}

uint32_t make_ecc_512byte(const uint8_t* data)
{
    return Packed(data, 512, kImxNfc512, 3);
}

uint32_t make_ecc_3byte(const uint8_t* data)
{
    // Only bits 0-9 carry parities, and they are complemented, so three zero bytes give 0x03FF.
    return Packed(data, 3, kImxNfc3, 2);
}

}  // namespace imx_nfc
