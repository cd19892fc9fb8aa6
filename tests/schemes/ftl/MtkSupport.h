// Test support for the MTK region schemes: the 64 or 80 partition options, an image holding the
// logical-number list, and the expected device blocks written out from the placement rules.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ecc/EccMtk.h"
#include "schemes/ftl/MtkRegionScheme.h"
#include "tests/schemes/GeneratedPagesSupport.h"

namespace mtktest {

using namespace generated_pages;

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint32_t kBlockBytes = 64 * 2112;

// One partition's options; flag is MFlag (ID 99) or MRFlag (ID 157), max is "Max blocks" (157).
struct Part {
    uint32_t start, size, code, flag, max;
};

// Partitions 1 to 3 are code partitions (boot, parameter page, a mapping partition), partition 4
// the file system at 10 with one region and four logical blocks: logical blocks 10-13, pattern
// image 14, list block 15.
inline std::vector<Part> Basic(uint32_t L = 4, uint32_t fsSize = 256)
{
    return {{0, 3, 1, 0, 0}, {3, 2, 1, 0, 0}, {5, 3, 1, 1, 0}, {10, fsSize, 0, L, L}};
}

// The n-th good block at or after `from`.
inline uint32_t Good(uint32_t from, uint32_t n, const std::vector<uint32_t>& bad)
{
    for (uint32_t b = from;; ++b) {
        bool isBad = false;
        for (uint32_t x : bad) isBad = isBad || x == b;
        if (isBad) continue;
        if (n == 0) return b;
        --n;
    }
}

class MtkTest : public Skip2Test {
protected:
    // All partition options of the scheme; partitions not given are unused code partitions.
    void Parts(int id, const std::vector<Part>& parts)
    {
        for (uint32_t i = 0; i < 16; ++i) {
            const Part p = i < parts.size() ? parts[i] : Part{kNone, 0, 1, 0, 0};
            const std::string k = "MTK Partition " + std::to_string(i + 1) + " ";
            rig.host.OptionSet(k + "Start", p.start);
            rig.host.OptionSet(k + "Size", p.size);
            rig.host.OptionSet(k + "CodeFlag", p.code);
            if (id == 99) {
                rig.host.OptionSet(k + "MFlag", p.flag);
            } else {
                rig.host.OptionSet(k + "MRFlag", p.flag);
                rig.host.OptionSet(k + "Max blocks", p.max);
            }
        }
        if (id == 157) {
            rig.host.OptionSet("Version", 0);
            rig.host.OptionSet("Feature set", 1);
        }
    }
    // An image of `blocks` blocks whose block `listBlock` starts with the numbers.
    void ListImage(uint32_t listBlock, const std::vector<uint32_t>& numbers, uint32_t blocks = 0)
    {
        std::vector<uint8_t> img(size_t(blocks > listBlock ? blocks : listBlock + 1) * kBlockBytes, 0xA5);
        for (size_t l = 0; l < numbers.size(); ++l)
            SetLE32(&img[size_t(listBlock) * kBlockBytes + 4 * l], numbers[l]);
        rig.host.ImageSet(std::move(img));
    }
    std::vector<uint32_t> Counting(uint32_t n)
    {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; ++i) v.push_back(i);
        return v;
    }
    MtkRegionScheme* Scheme() { return dynamic_cast<MtkRegionScheme*>(mgr); }
    std::string Raise(int id)
    {
        Build(id);
        const auto e = Raised([&] { mgr->Initialize(); });
        return std::to_string(e.code) + " " + e.text + " @" + e.file;
    }
};

// Expected ECC bytes of a 512-byte sector through the library encoder.
inline Bytes Ecc(const uint8_t* sector)
{
    uint8_t e[4];
    GetECCVal(sector, e);
    return Bytes(e, e + 4);
}
inline Bytes Ecc2(const uint8_t* half)
{
    uint8_t e[3];
    make_ecc_256_ECC2(e, half);
    return Bytes(e, e + 3);
}
inline Bytes Tag(const uint8_t* spare)
{
    uint8_t e[2];
    make_ecc_8_ECC2(e, spare);
    return Bytes(e, e + 2);
}
inline uint32_t Checksum(const uint8_t* spare)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i + 2 < 64; i += 2) sum += uint32_t(spare[i]) | uint32_t(spare[i + 1]) << 8;
    return sum & 0xFFFF;
}

}  // namespace mtktest
