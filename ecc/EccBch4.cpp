// 4-bit (and selectable 8- and 12-bit) BCH spare codes on the table-driven encoder.
#include "EccBch4.h"

#include <algorithm>
#include <cstring>

#include "Bch13.h"
#include "frame/LM_Phapi.h"

namespace {
constexpr const char* kFile = "EccBch4";
constexpr uint32_t kPoly13 = 0x201B;  // x^13 + x^4 + x^3 + x + 1
constexpr uint64_t kG13T4 = 0x14523043AB86ABull;
constexpr uint64_t kG14T4 = 0x1B98B3A06375B75ull;
constexpr uint64_t kGIcera = 0x1000061B19E2E9ull;
constexpr uint64_t kGPocketMory = 0x3CF650C4FC8BFDull;

// A code built from its field and strength, checked against the generator its format documents.
ecc::BchCode Checked(unsigned m, unsigned t, uint32_t poly, uint64_t documented)
{
    ecc::BchCode code(m, t, poly);
    if (code.Generator() != ecc::GeneratorFromMask(documented))
        ExcErrorMsg(553, __LINE__, kFile, "BCH generator differs from the documented one");
    return code;
}

const ecc::BchCode& MbbsCode()
{
    static const ecc::BchCode code(13, 4, 0x2E91);  // x^13 + x^11 + x^10 + x^9 + x^7 + x^4 + 1
    return code;
}

const ecc::BchCode& IceraCode()
{
    static const ecc::BchCode code = Checked(13, 4, 0x25AF, kGIcera);
    return code;
}

const ecc::BchCode& Bch13T12()
{
    static const ecc::BchCode code(13, 12, kPoly13);
    return code;
}

// (x + 1) times the t = 4 generator: a 53-bit cyclic code.
const ecc::BchCode& PocketMoryCode()
{
    static const ecc::BchCode code = [] {
        const std::vector<uint8_t>& g4 = ecc::Bch13T4().Generator();
        std::vector<uint8_t> g(g4.size() + 1, 0);
        for (size_t k = 0; k < g4.size(); ++k) {
            g[k] ^= g4[k];
            g[k + 1] ^= g4[k];
        }
        if (g != ecc::GeneratorFromMask(kGPocketMory))
            ExcErrorMsg(553, __LINE__, kFile, "BCH generator differs from the documented one");
        return ecc::BchCode(std::move(g));
    }();
    return code;
}

uint64_t Reverse(uint64_t v, unsigned width)
{
    uint64_t r = 0;
    for (unsigned k = 0; k < width; ++k) r |= ((v >> k) & 1u) << (width - 1 - k);
    return r;
}

// The low `bytes` bytes of v, most significant first.
void PutBE(uint64_t v, unsigned bytes, uint8_t* out)
{
    for (unsigned i = 0; i < bytes; ++i) out[i] = uint8_t(v >> (8 * (bytes - 1 - i)));
}

uint64_t Remainder(const ecc::BchCode& code, const uint8_t* data, size_t bytes,
                   const ecc::MessageForm& form = {})
{
    ecc::BchCode::State s;
    code.Reset(s);
    code.Update(s, data, bytes, form);
    return ecc::ParityValue(code, s);
}

// Message bits of the GF(2^14) code: at most n - r = 16327, i.e. 2040 whole bytes.
void Gf14Parity(const uint8_t* message, uint8_t* parity, int n, int k, int message_bytes, int parity_bytes)
{
    const ecc::BchCode& code = ecc::Bch14T4();
    if (int64_t(n) - k != int64_t(code.ParityBits()) || parity_bytes != int(code.ParityBytes()) ||
        message_bytes < 0 || uint64_t(message_bytes) * 8 > code.MaxMessageBits())
        ExcErrorMsg(553, __LINE__, kFile, "GF(2^14) BCH parameters out of range");
    PutBE(Remainder(code, message, size_t(message_bytes)), 7, parity);
}
}  // namespace

namespace ecc {

std::vector<uint8_t> GeneratorFromMask(uint64_t mask)
{
    std::vector<uint8_t> g;
    for (unsigned k = 0; k < 64 && (mask >> k) != 0; ++k) g.push_back(uint8_t((mask >> k) & 1u));
    return g;
}

uint64_t ParityValue(const BchCode& code, const BchCode::State& s)
{
    uint8_t b[BchCode::kMaxWords * 4];
    code.Parity(s, b);
    const unsigned nb = code.ParityBytes();
    uint64_t v = 0;
    for (unsigned i = 0; i < nb && i < 8; ++i) v = v << 8 | b[i];
    return v >> (8 * nb - code.ParityBits());
}

const BchCode& Bch13T4()
{
    static const BchCode code = Checked(13, 4, kPoly13, kG13T4);
    return code;
}

const BchCode& Bch14T4()
{
    static const BchCode code = Checked(14, 4, 0x5803, kG14T4);
    return code;
}

}  // namespace ecc

namespace mbbs_bch4 {

void BCH_4bits_m13(const uint8_t* data, uint8_t* out, uint32_t data_length, uint32_t out_length)
{
    const ecc::BchCode& code = MbbsCode();
    if (data_length % 2 != 0 || uint64_t(data_length) * 8 > code.MaxMessageBits() || out_length < 7)
        ExcErrorMsg(553, __LINE__, kFile, "BCH_4bits_m13 length out of range");
    const uint64_t r = Remainder(code, data, data_length);
    std::memset(out, 0, out_length);
    PutBE(r << 4, 7, out);
}

}  // namespace mbbs_bch4

namespace imx51_2k {

void ECC_Skip_iMX51_8BYTE(const uint8_t* data520, uint8_t* out8)
{
    static const bool checked = [] {
        if (ecc::Bch13T4().Generator() != ecc::BchCode::GeneratorFromText(kGeneratorText))
            ExcErrorMsg(553, __LINE__, kFile, "BCH generator differs from the documented one");
        return true;
    }();
    (void)checked;
    ecc::MessageForm form;
    form.invert = true;
    form.swap16 = true;
    const uint64_t r = Remainder(ecc::Bch13T4(), data520, 520, form);
    const uint64_t o = 0xFFFull | ((~r & ((uint64_t(1) << 52) - 1)) << 12);
    auto byte = [o](unsigned k) { return uint8_t(o >> (8 * k)); };
    out8[0] = byte(6);
    out8[1] = byte(7);
    out8[2] = byte(4);
    out8[3] = byte(5);
    out8[4] = byte(2);
    out8[5] = byte(3);
    out8[6] = byte(0);
    out8[7] = byte(1);
}

}  // namespace imx51_2k

namespace icera {

void CalculateParity(const uint8_t* bytes, uint32_t length, uint32_t out[2])
{
    const ecc::BchCode& code = IceraCode();
    const uint64_t bits = std::min<uint64_t>(uint64_t(length) * 8, code.MaxMessageBits());
    ecc::BchCode::State s;
    code.Reset(s);
    code.UpdateBitStream(s, bytes, size_t(bits), ecc::MessageForm{ecc::BitOrder::LsbFirst});
    const uint64_t reg = Reverse(ecc::ParityValue(code, s), 52);
    out[0] = uint32_t(reg);
    out[1] = uint32_t(reg >> 32);
}

int Calculate4bitECC(uint8_t* page, uint32_t page_bytes, uint32_t main_bytes)
{
    const uint32_t f_count = page_bytes / 528;
    if (f_count == 0 || uint64_t(main_bytes) + 16 * uint64_t(f_count) > page_bytes)
        ExcErrorMsg(553, __LINE__, kFile, "Page too small for its fragment ECC fields");
    for (uint32_t f = 0; f < f_count; ++f) {
        uint32_t s[2];
        CalculateParity(page + 528 * f, f + 1 == f_count ? 520 : 528, s);
        uint8_t* field = page + main_bytes + 8 + 16 * f;
        for (unsigned b = 0; b < 4; ++b) {
            field[b] = uint8_t(s[0] >> (8 * b));
            field[4 + b] = uint8_t(s[1] >> (8 * b));
        }
    }
    return 0;
}

}  // namespace icera

namespace l5000 {

void CalculateECC(uint8_t* out, const uint8_t* data, uint32_t n)
{
    const ecc::BchCode& code = ecc::Bch13T4();
    if (uint64_t(n) * 8 > code.MaxMessageBits()) ExcErrorMsg(553, __LINE__, kFile, "BCH message too long");
    PutBE(Remainder(code, data, n) << 4, 7, out);
}

}  // namespace l5000

namespace bcm_rsv {

void CalculateECC(const uint8_t* message, uint8_t* parity, int n, int k, int t, int message_bytes,
                  int parity_bytes)
{
    const ecc::BchCode* code = nullptr;
    if (t == 4) code = &ecc::Bch13T4();
    if (t == 8) code = &Bch13Code();
    if (t == 12) code = &Bch13T12();
    const int64_t message_bits = int64_t(message_bytes) * 8;
    if (code == nullptr || int64_t(n) - k != int64_t(code->ParityBits()) || message_bytes < 0 ||
        k < message_bits || n > int64_t(code->CodeBits()) || int64_t(parity_bytes) * 8 != n - message_bits)
        ExcErrorMsg(553, __LINE__, kFile, "BCH parameters do not fit together");
    ecc::BchCode::State s;
    code->Reset(s);
    code->Update(s, message, size_t(message_bytes));
    for (int64_t z = k - message_bits; z > 0; z -= 32) code->UpdateBits(s, 0, unsigned(z < 32 ? z : 32));
    // The zero message bits, then the remainder: a number of parity_bytes bytes whose value is R.
    uint8_t reg[ecc::BchCode::kMaxWords * 4];
    ecc::ParityForm form;
    form.sequence = ecc::ParitySequence::LowFirst;  // R_0 first, packed from bit 0: little-endian R
    form.packing = ecc::BitOrder::LsbFirst;
    code->Parity(s, reg, form);
    const unsigned rb = code->ParityBytes();
    for (int i = 0; i < parity_bytes; ++i) {
        const unsigned idx = unsigned(parity_bytes - 1 - i);  // byte idx of the little-endian value
        parity[i] = idx < rb ? reg[idx] : 0;
    }
}

}  // namespace bcm_rsv

namespace rba_lge25 {

void nand_calculate_ecc_BRCM_bch(const uint8_t* message, uint8_t* parity, int m, int n, int k, int t,
                                 int message_bytes, int parity_bytes)
{
    (void)m;
    (void)t;
    Gf14Parity(message, parity, n, k, message_bytes, parity_bytes);
}

}  // namespace rba_lge25

namespace humax_ubi {

void CalculateECC(const uint8_t* message, uint8_t* parity, int m, int n, int k, int t, int message_bytes,
                  int parity_bytes)
{
    (void)m;
    (void)t;
    Gf14Parity(message, parity, n, k, message_bytes, parity_bytes);
}

}  // namespace humax_ubi

namespace mtk_v310 {

void make_ecc_512_4bit_v31(uint8_t* sector)
{
    const ecc::BchCode& code = ecc::Bch13T4();
    ecc::BchCode::State s;
    code.Reset(s);
    code.Update(s, sector, 520, ecc::MessageForm{ecc::BitOrder::LsbFirst});
    // Stream position p (from bit 0 of byte 520) holds R_(51 - p).
    const uint64_t w = Reverse(ecc::ParityValue(code, s), 52);
    for (unsigned i = 0; i < 6; ++i) sector[520 + i] = uint8_t(w >> (8 * i));
    sector[526] = uint8_t((sector[526] & 0xF0u) | ((w >> 48) & 0x0Fu));
}

}  // namespace mtk_v310

namespace pocketmory {

void enc_reg(int length, const uint8_t* data, uint8_t* parity)
{
    const ecc::BchCode& code = PocketMoryCode();
    PutBE(Remainder(code, data, length > 0 ? size_t(length) : 0) << 3, 7, parity);
}

void enc_mult(uint8_t feedback, uint8_t* p0, uint8_t* p1, uint8_t* p2, uint8_t* p3, uint8_t* p4, uint8_t* p5,
              uint8_t* p6)
{
    uint8_t t[7];
    enc_reg(1, &feedback, t);
    *p0 = t[0];
    *p1 = t[1];
    *p2 = t[2];
    *p3 = t[3];
    *p4 = t[4];
    *p5 = t[5];
    *p6 = t[6];
}

}  // namespace pocketmory
