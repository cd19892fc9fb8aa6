// A job for the state-machine and streaming pass tests: the engine rig on an accelerated or a
// streaming FPGA build, per-socket factory bad blocks, an image, and (on streaming builds) the
// host's mass storage with kind-4 windows over it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "SmScheme.h"
#include "frame/LM_Phapi.h"
#include "sim/host/MassStorage.h"

namespace smtest {

using nandtest::EngineRig;
using nandtest::kBlockBytes;
using nandtest::kPageBytes;
using nandtest::kPages;
using sim::host::MassStorage;

constexpr uint16_t kAccelerated = 0xF116;
constexpr uint16_t kStreaming = 0xF117;

inline uint32_t Crc32(const uint8_t* p, size_t n)
{
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return ~c;
}

struct SmJob {
    using Bad = std::array<std::vector<uint32_t>, 4>;

    SmJob(uint16_t version, uint8_t revision, uint32_t imageBlocks, Bad badBlocks = {})
        : r(kSmSchemeId), bad(std::move(badBlocks)), blocks(imageBlocks)
    {
        SmScheme::Reset();
        r.board().FpgaVersionSet(version, revision);
        for (int d = 0; d < 4; ++d)
            for (uint32_t b : bad[size_t(d)]) r.dev(d).FactoryBadBlockSet(b);
        r.ImageSet(blocks);
        if (version == kStreaming) ms.emplace(r.host(), r.board());
        r.board().Machine().TraceEnable(true);
    }

    // Device block of logical block n on a DUT (linear skip from block 0).
    uint32_t Target(int dut, uint32_t n) const
    {
        std::vector<uint32_t> b = bad[size_t(dut)];
        std::sort(b.begin(), b.end());
        uint32_t p = n;
        for (uint32_t x : b)
            if (x <= p) ++p;
        return p;
    }
    // The window the host hands out on this build: kind 4 over the mass storage when streaming.
    ImagePageInfo Window(uint32_t first, uint32_t count,
                         MassStorage::WindowData data = MassStorage::WindowData::Image)
    {
        if (ms) return ms->Window(first, count, kBlockBytes, data);
        return r.Window(first, count);
    }
    int Program(ImagePageInfo w)
    {
        return r.Op([&] { return r.alg->Program(w); });
    }
    int Verify(ImagePageInfo w)
    {
        return r.Op([&] { return r.alg->Verify(w); });
    }
    int Program(uint32_t first, uint32_t count) { return Program(Window(first, count)); }
    int Verify(uint32_t first, uint32_t count) { return Verify(Window(first, count)); }
    bool Holds(int dut, uint32_t n) { return r.HoldsBlock(dut, Target(dut, n), n); }
    // Logical blocks [0, count) on every DUT.
    void ExpectImageOnAll(uint32_t count)
    {
        for (int d = 0; d < 4; ++d)
            for (uint32_t n = 0; n < count; ++n) EXPECT_TRUE(Holds(d, n)) << "DUT" << d << " block " << n;
    }
    // "address set N" of every start the machine made, in order.
    std::vector<int> AddressSets()
    {
        std::vector<int> v;
        for (const auto& l : r.rig.board.Machine().Trace()) {
            const auto at = l.find("address set ");
            if (at != std::string::npos && l.find("words") != std::string::npos)
                v.push_back(l[at + 12] - '0');
        }
        return v;
    }
    const sim::board::SmCounters& Machine() { return r.board().Machine().Counters(); }
    void NoProtocolErrors() { EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front(); }

    EngineRig r;
    Bad bad;
    uint32_t blocks;
    std::optional<MassStorage> ms;
};

}  // namespace smtest
