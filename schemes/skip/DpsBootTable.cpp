// DPS boot table: sector codes and the placement of the table's top blocks.
#include "schemes/skip/DpsBootTable.h"

#include <cstring>

#include "ecc/HammingParity.h"
#include "schemes/skip/SkipSupport.h"

namespace dps {

namespace {
// Address bit t of data bit p = 8i + b when the bytes are folded as little-endian 32-bit words:
// p = 32w + q, so bits 0-4 of p are bits of the position q in the word and the rest bits of w.
constexpr ecc::AddressBit DataBit(unsigned t)
{
    return t < 5 ? ecc::PositionBit(t) : ecc::AddressBit::Index(t - 5);
}

// NOT P0 and NOT P1 of one address bit, as two code bits (NOT P0 the lower).
constexpr uint32_t CodePair(ecc::PairParity p)
{
    return uint32_t(p.zero ^ 1u) | uint32_t(p.one ^ 1u) << 1;
}
}  // namespace

uint32_t make_ecc_512byte(const uint8_t* data)
{
    const ecc::ParityFold f = ecc::FoldBlock<128, ecc::WordLoad::LittleEndian>(data);
    uint32_t c = 0;
    for (unsigned k = 0; k < 8; ++k) c |= CodePair(ecc::Pair(f, DataBit(k + 4))) << (2 * k);
    for (unsigned u = 0; u < 4; ++u) c |= CodePair(ecc::Pair(f, DataBit(u))) << (16 + 2 * u);
    return c;
}

uint16_t make_ecc_3byte(const uint8_t* data)
{
    uint32_t p0[5] = {}, p1[5] = {};
    for (unsigned i = 0; i < 3; ++i) {
        for (unsigned b = 0; b < 8; ++b) {
            const uint32_t bit = (data[i] >> b) & 1u;
            const unsigned p = 8 * i + b;
            for (unsigned t = 0; t < 5; ++t) {
                if ((p >> t) & 1u)
                    p1[t] ^= bit;
                else
                    p0[t] ^= bit;
            }
        }
    }
    uint32_t d = (p0[4] ^ 1u) | (p1[4] ^ 1u) << 1;
    for (unsigned u = 0; u < 4; ++u) d |= ((p0[u] ^ 1u) | (p1[u] ^ 1u) << 1) << (2 + 2 * u);
    return uint16_t(d);
}

void SectorParityStore(uint8_t* sector)
{
    const uint32_t c = make_ecc_512byte(sector);
    sector[518] = uint8_t(c);
    sector[519] = uint8_t(c >> 8);
    sector[520] = uint8_t(c >> 16);
}

void SpareCodeStore(uint8_t* sector)
{
    const uint16_t d = make_ecc_3byte(sector + 512);
    sector[521] = uint8_t(d);
    sector[522] = uint8_t(d >> 8);
}

uint32_t TopGoodBlock(const BadBlockMgr::BadBlkTable* list, uint32_t count, uint32_t devBlocks, uint32_t rank)
{
    if (list == nullptr) count = 0;
    if (rank == 0 || rank > devBlocks) return BadBlockMgr::kNoBlock;
    // Mirror of the linear skip: each round moves the candidate down past the bad blocks met
    // between it and the last round's candidate.
    int64_t v = int64_t(devBlocks) - rank;
    int64_t hi = int64_t(devBlocks) - 1;
    for (;;) {
        int64_t k = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const int64_t b = list[i].block;
            if (v <= b && b <= hi) ++k;
        }
        if (k == 0) break;
        hi = v - 1;
        v -= k;
        if (v < 0) return BadBlockMgr::kNoBlock;
    }
    return uint32_t(v);
}

void BlockMapsBuild(BBMgr_Skip& mgr, uint32_t* const maps[BadBlockMgr::MAX_SOCKET_NUM])
{
    const uint32_t dev = mgr.m_dev_blocks;
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) std::memset(maps[s], 0xFF, size_t(dev) * sizeof(uint32_t));
    uint32_t phys[4];
    for (uint32_t j = 0; j < dev - mgr.m_blk_bad_max; ++j) {
        mgr.BBMgr_Skip::BlockNumTranslate(j, phys, 0);
        for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) maps[s][j] = phys[s];
    }
    for (uint32_t i = dev - 4; i < dev; ++i)
        for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s)
            maps[s][i] = TopGoodBlock(mgr.m_bb_list[s], skip::Listed(mgr, s), dev, dev - i);
}

}  // namespace dps
