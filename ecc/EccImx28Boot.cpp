// i.MX28 boot-structure codes.
#include "EccImx28Boot.h"

#include "Bch13.h"
#include "Checksums.h"
#include "frame/LM_Phapi.h"

namespace {
constexpr const char* kFile = "EccImx28Boot";

constexpr unsigned Bit(unsigned d, unsigned k)
{
    return (d >> k) & 1u;
}

constexpr std::array<uint8_t, 256> FcbTable()
{
    std::array<uint8_t, 256> t{};
    for (unsigned d = 0; d < 256; ++d) {
        const unsigned b0 = Bit(d, 6) ^ Bit(d, 5) ^ Bit(d, 3) ^ Bit(d, 2);
        const unsigned b1 = Bit(d, 7) ^ Bit(d, 5) ^ Bit(d, 4) ^ Bit(d, 2) ^ Bit(d, 1);
        const unsigned b2 = Bit(d, 7) ^ Bit(d, 6) ^ Bit(d, 5) ^ Bit(d, 1) ^ Bit(d, 0);
        const unsigned b3 = Bit(d, 7) ^ Bit(d, 4) ^ Bit(d, 3) ^ Bit(d, 0);
        const unsigned b4 = Bit(d, 6) ^ Bit(d, 4) ^ Bit(d, 3) ^ Bit(d, 2) ^ Bit(d, 1) ^ Bit(d, 0);
        t[d] = uint8_t(b0 | b1 << 1 | b2 << 2 | b3 << 3 | b4 << 4);
    }
    return t;
}
}  // namespace

namespace imx28_bbt {

const std::array<uint8_t, 256> kFcbParity = FcbTable();

void BchParity(const uint8_t* message, uint32_t length, uint8_t* parity13)
{
    const ecc::BchCode& code = Bch13Code();
    if (uint64_t(length) * 8 > code.MaxMessageBits())
        ExcErrorMsg(553, __LINE__, kFile, "BCH message too long");
    ecc::ParityForm pf;
    pf.packing = ecc::BitOrder::LsbFirst;
    code.Encode(message, length, parity13, ecc::MessageForm{ecc::BitOrder::LsbFirst}, pf);
}

void BCH_8bits_m13(const uint8_t* data, uint8_t* parity13, int first)
{
    if (first == 0) {
        BchParity(data - 10, 522, parity13);
    } else {
        BchParity(data, 512, parity13);
    }
}

uint32_t ComputeCheckSum_IMX28(const uint8_t* page, uint8_t* out4, int first, int count)
{
    if (first < 0 || count < 0) ExcErrorMsg(553, __LINE__, kFile, "Checksum range out of the page");
    const uint32_t sum = ~ecc::ByteSum32(page + first, size_t(count));
    ecc::PutLE32(out4, sum);
    return sum;
}

void FcbParity(const uint8_t* data, uint8_t* parity, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i) parity[i] = kFcbParity[data[i]];
}

}  // namespace imx28_bbt
