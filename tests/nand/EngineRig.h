// Test rig of the NAND engine: one engine object (the engine or one of its variants) on the
// stand-in programmer with four model sockets, built from copies of the device tables, a job with
// the scheme's option, and what the host and the models saw (ProgrammerRig); the engine itself
// with its job state readable, per-socket factory bad blocks and faults, job options and an image
// (EngineRig). The OTP and logging variants (OtpRig.h) and the state-machine jobs (SmRig.h) are
// built on it.
#pragma once
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "TestScheme.h"
#include "frame/DeviceTables.h"
#include "nand/stdnand.h"
#include "sim/host/HostRig.h"
#include "sim/ose/OseSim.h"

namespace nandtest {

namespace dt = devtables;
using sim::host::FailReport;
using sim::host::HostError;

template <class Alg>
class ProgrammerRig {
public:
    explicit ProgrammerRig(uint32_t scheme)
    {
        sim::ose::DebugClear();
        parms = devtables::_parms;
        params = devtables::alg_params;
        host().OptionSet("Bad block handling type", scheme);
        host().JobStringSet(18, "0");
        rig.board.ErrorHandlerSet([this](const std::string& e) { protocolErrors.push_back(e); });
        StdNand::bDisable_QV = false;
    }
    virtual ~ProgrammerRig()
    {
        Destroy();
        rig.board.ErrorHandlerSet(nullptr);
    }
    ProgrammerRig(const ProgrammerRig&) = delete;
    ProgrammerRig& operator=(const ProgrammerRig&) = delete;

    sim::host::SimHost& host() { return rig.host; }
    sim::board::Board& board() { return rig.board; }
    sim::board::NandDevice& dev(int dut) { return rig.board.Device(dut); }

    void Destroy()
    {
        if (alg == nullptr) return;
        Alg* a = alg;
        alg = nullptr;
        rig.host.Call([&] { PLAlgorithm::AlgorithmDestruct(a); });
    }

    std::optional<sim::host::HostError> Init()
    {
        if (alg == nullptr) CreateDefault();
        return host().Call([&] { alg->Initialize(); });
    }
    std::optional<sim::host::HostError> PowerUp()
    {
        return host().Call([&] { alg->PowerUp(); });
    }
    std::optional<sim::host::HostError> PowerDown()
    {
        return host().Call([&] { alg->PowerDown(); });
    }
    // Initialize and power up; fails the test when either raises.
    void Start()
    {
        auto e = Init();
        ASSERT_FALSE(e) << e->what();
        e = PowerUp();
        ASSERT_FALSE(e) << e->what();
    }

    // Runs an operation; a raise fails the test and gives -1.
    template <class F>
    int Op(F&& f)
    {
        int r = -1;
        auto e = host().Call([&] { r = f(); });
        EXPECT_FALSE(e) << e->what();
        return e ? -1 : r;
    }

    // Device page as the model holds it.
    std::vector<uint8_t> DevPage(int dut, uint32_t block, uint32_t page)
    {
        std::vector<uint8_t> v(devtables::kPageBytes);
        dev(dut).PageRead(block * devtables::kPagesPerBlock + page, v.data());
        return v;
    }

    std::vector<sim::host::FailReport> Reports(AlgorithmTypes::DEV_OP_E op) const
    {
        std::vector<sim::host::FailReport> v;
        for (const auto& r : rig.host.FailReports())
            if (r.op == op) v.push_back(r);
        return v;
    }
    bool EventLogHas(const std::string& part) const
    {
        for (const auto& l : rig.host.EventLog())
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    static bool DebugHas(const std::string& part)
    {
        return sim::ose::DebugOutput().find(part) != std::string::npos;
    }

    sim::HostRig rig;
    DEVPARMS parms{};
    StdNandParamsPins params{};
    Alg* alg = nullptr;
    std::vector<std::string> protocolErrors;

protected:
    // Builds the object Init runs on when the test has built none (a rig without a default
    // leaves that to the test).
    virtual void CreateDefault() {}
};

constexpr uint32_t kPageBytes = dt::kPageBytes;
constexpr uint32_t kPages = dt::kPagesPerBlock;
constexpr uint32_t kBlockBytes = dt::kBlockBytes;
constexpr uint32_t kMarkColumn = dt::kMainBytes;  // factory mark: first spare byte

inline int SocketOf(int dut)
{
    return 4 - dut;
}

// Page contents of image block b, page p: a pattern that differs for every page, with the
// spare byte of the factory mark left erased (0xFF) so that no page looks like a bad block.
inline void FillPage(uint8_t* out, uint32_t b, uint32_t p, uint32_t seed = 1)
{
    uint32_t x = (b * 64 + p + 1) * 2654435761u ^ seed * 0x9E3779B9u;
    for (uint32_t i = 0; i < kPageBytes; ++i) {
        x = x * 1103515245u + 12345u;
        out[i] = uint8_t(x >> 16);
    }
    out[kMarkColumn] = 0xFF;
}

inline std::vector<uint8_t> MakeImage(uint32_t blocks, uint32_t seed = 1)
{
    std::vector<uint8_t> img(size_t(blocks) * kBlockBytes);
    for (uint32_t b = 0; b < blocks; ++b)
        for (uint32_t p = 0; p < kPages; ++p)
            FillPage(&img[(size_t(b) * kPages + p) * kPageBytes], b, p, seed);
    return img;
}

// Status-read runs vary with timing; compare traces with them as "S*".
inline std::string NormalizeStatus(const std::string& t)
{
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        const bool tokenStart = i == 0 || t[i - 1] == ' ';
        if (tokenStart && t[i] == 'S' && i + 1 < t.size() &&
            std::isdigit(static_cast<unsigned char>(t[i + 1]))) {
            out += "S*";
            while (i + 1 < t.size() && std::isdigit(static_cast<unsigned char>(t[i + 1]))) ++i;
            continue;
        }
        out += t[i];
    }
    return out;
}

// The engine with its job state readable by the tests.
class ProbeNand : public StdNand {
public:
    using StdNand::m_BadBlkmarkOffset;
    using StdNand::m_BBDetection;
    using StdNand::m_BBMarkCompMask;
    using StdNand::m_BBMarkStyle;
    using StdNand::m_bCheckBBMarkInDataFile;
    using StdNand::m_bFill00InitialBB;
    using StdNand::m_bForceOTPBlankCheck;
    using StdNand::m_bHardwareECC;
    using StdNand::m_BlkBadMax;
    using StdNand::m_bSafetyIDCheckClosed;
    using StdNand::m_bSkipFreePages;
    using StdNand::m_bSkipLastFreeSpace;
    using StdNand::m_bVerifyAfterProg;
    using StdNand::m_DataCompMask;
    using StdNand::m_ErrBitsPageLimit;
    using StdNand::m_ErrBitsPageOption;
    using StdNand::m_ExtraId;
    using StdNand::m_ExtraIdCount;
    using StdNand::m_FirstCallFlags;
    using StdNand::m_FrozenDutMask;
    using StdNand::m_pBlockLastFreeSpaceBgnPage;
    using StdNand::m_pPageFreeStatus;
    using StdNand::m_PreProgFlags_p;
    using StdNand::m_ReadyBit;
    using StdNand::m_SchemeId;
    using StdNand::m_uSdelayBusyPoll;
    using StdNand::m_VerifyLevel;
    using StdNand::StdNand;
};

class EngineRig : public ProgrammerRig<ProbeNand> {
public:
    explicit EngineRig(uint32_t scheme = 1) : ProgrammerRig(scheme)
    {
        // One programmer at a time: a second rig would reset the pool and the bus under the first.
        if (s_live++ != 0) ADD_FAILURE() << "two EngineRigs alive at once";
        TestScheme::Reset();
    }
    ~EngineRig() override { --s_live; }
    static inline int s_live = 0;

    // Builds the engine in the pool from (copies of) the device tables and hands it the host.
    ProbeNand* Create(NAND_OTP_Info* otp = nullptr)
    {
        alg = new (PoolTag{}) ProbeNand(&parms, dt::_pins.data(), dt::_sects.data(), &params, otp, nullptr, 0,
                                        0, 0, 0, 0, false);
        if (alg != nullptr) alg->ProgApiPtrSet(&rig.host);
        return alg;
    }

    void FactoryBad(int dut, std::initializer_list<uint32_t> blocks)
    {
        for (uint32_t b : blocks) dev(dut).FactoryBadBlockSet(b);
    }

    void ImageSet(uint32_t blocks, uint32_t seed = 1) { host().ImageSet(MakeImage(blocks, seed)); }
    ImagePageInfo Window(uint32_t first, uint32_t count)
    {
        return host().ImageWindow(first, count, kBlockBytes);
    }

    int Program(uint32_t first, uint32_t count)
    {
        ImagePageInfo w = Window(first, count);
        return Op([&] { return alg->Program(w); });
    }
    int Verify(uint32_t first, uint32_t count)
    {
        ImagePageInfo w = Window(first, count);
        return Op([&] { return alg->Verify(w); });
    }

    std::vector<uint8_t> ImagePage(uint32_t block, uint32_t page)
    {
        const auto& img = host().Image();
        auto at = img.begin() + long((size_t(block) * kPages + page) * kPageBytes);
        return std::vector<uint8_t>(at, at + kPageBytes);
    }
    // Every page of image block `logical` sits in device block `device` of the DUT.
    bool HoldsBlock(int dut, uint32_t device, uint32_t logical)
    {
        for (uint32_t p = 0; p < kPages; ++p)
            if (DevPage(dut, device, p) != ImagePage(logical, p)) return false;
        return true;
    }

protected:
    void CreateDefault() override { Create(); }
};

}  // namespace nandtest
