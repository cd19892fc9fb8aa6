// A hardware layer on a state-machine board build, and passes that string its state-machine and
// streaming calls together in the engine's order: double-buffered page program and compare
// from the page buffers, and the streaming program/verify from the host's mass storage with its
// stream levels, top-ups, results per page and the drain of a first pass.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "BoardRig.h"
#include "NandDriver.h"
#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "sim/host/MassStorage.h"
#include "sim/ose/OseSim.h"

namespace smtest {

using boardtest::BoardRig;
using boardtest::Pattern;
using sim::SimClock;
using sim::host::HostError;
namespace addr = sim::board::addr;
namespace nand = sim::board::nand;

constexpr uint32_t kPage = nand::kPageBytes;  // 2112 bus words on the 8-bit bus
constexpr uint32_t kPpb = nand::kPagesPerBlock;

struct SmOptions {
    uint32_t waitStates = 1;
    uint32_t busyDelayUs = 0;
    uint32_t errBitsPerSector = 0;  // "Error bits allowed per sector"
    uint32_t sectorStructure = 0;   // "sector structure for error bits"
};

struct SmHw {
    explicit SmHw(uint16_t version, uint8_t revision, SmOptions o = {}) : opt(o)
    {
        rig.board.FpgaVersionSet(version, revision);
        if (o.errBitsPerSector != 0) rig.host.OptionSet("Error bits allowed per sector", o.errBitsPerSector);
        rig.host.OptionSet("sector structure for error bits", o.sectorStructure);
        rig.Register();
        api = NANDHardwareAPI::CreateObj();
        const auto e = rig.host.Call([&] { api->Initialize(&rig.host, true); });
        EXPECT_FALSE(e) << (e ? e->what_text : "");
    }
    ~SmHw()
    {
        if (api != nullptr) rig.host.Call([this] { api->DeleteObj(); });
    }
    std::optional<HostError> Raise(const std::function<void()>& f) { return rig.host.Call(f); }

    NAND_API_PARMS Parms(uint32_t width = 8) const
    {
        NAND_API_PARMS p{};
        p.page_words = kPage;
        p.addr_cycles = 5;
        p.data_width = width;
        p.wait_states = opt.waitStates;
        p.two_cycle_read = 1;
        p.busy_poll_delay_us = opt.busyDelayUs;
        return p;
    }

    // What power-up does: the machine's defaults and geometry, legacy pins, supplies and
    // interface, every chip enable low and the devices reset.
    void Ready()
    {
        NAND_API_PARMS p = Parms();
        api->SetFPGADefaults();
        api->SM_InitNandParameters(&p);
        api->InitPins(PIN_CE, PIN_OE, PIN_WE, PIN_ALE, PIN_CLE);
        rig.PowerOn();
        api->PinSet(PIN_CE, PIN_LOW);
        ResetDevices();
    }

    // ---- standard cycles ----
    void Command(uint8_t c)
    {
        api->SetCLE(true);
        bus::Write16(api->m_GangSktPort_p, c);
        api->SetCLE(false);
    }
    // Status poll of every enabled socket: the mask of sockets that did not reach ready and pass.
    uint16_t StatusCheck(int polls = 750)
    {
        bus::Write16(api->m_CompareReg_p, 0xC0);
        bus::Write16(addr::kCompareMaskReg, uint16_t(~0xC1));
        Command(0x70);
        uint16_t m = 0;
        for (int i = 0; i < polls; ++i) {
            m = bus::Read16(api->m_GangSktPort_p);
            if (m == 0) break;
            bus::Spin(10);
        }
        return m;
    }
    void ResetDevices()
    {
        Command(0xFF);
        StatusCheck();
    }

    // GenerateDevAddr: five cycles (column low/high, row low/middle/high), socket i in byte i.
    static void AddrRecord(const uint32_t blocks[4], uint32_t page, uint32_t rec[5])
    {
        for (auto j = 0; j < 5; ++j) rec[j] = 0;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t row = blocks[i] * kPpb + page;
            const uint8_t bytes[5] = {0, 0, uint8_t(row), uint8_t(row >> 8), uint8_t(row >> 16)};
            for (int j = 0; j < 5; ++j) rec[j] |= uint32_t(bytes[j]) << (8 * i);
        }
    }

    // ---- state-machine passes ----
    using PageData = std::function<const std::vector<uint8_t>&(uint32_t page)>;

    // One block programmed from the page buffers, page p + 1 prepared while p is programmed.
    // results[p] is the machine's result for page p.
    std::vector<uint8_t> ProgramBlockSm(const uint32_t blocks[4], uint32_t pages, const PageData& data,
                                        bool verifyAfter = false)
    {
        (void)bus::Read16(api->m_GangSktPort_p);
        api->SM_Clear();
        api->SM_SetInterleavedVerify(verifyAfter);
        bus::Write16(addr::kCompareMaskReg, 0xFF00);
        api->SM_ResetSwitchMask();
        api->SM_SetSwitchMask(2, 1);
        std::vector<uint8_t> results;
        bool sel = false;
        uint32_t rec[5];
        for (uint32_t p = 0; p < pages; ++p) {
            AddrRecord(blocks, p, rec);
            api->SM_SetNandAddr(rec, sel);
            const auto& d = data(p);
            api->CopyData2BRAM(d.data(), sel, uint32_t(d.size()));
            const uint8_t r = api->SM_ProgData_GetResult();
            if (p > 0) results.push_back(r);
            api->SM_DataWriteBuff8(uint32_t(d.size()), sel);
            sel = !sel;
        }
        results.push_back(api->SM_ProgData_GetResult());
        api->SM_ResetSwitchMask();
        return results;
    }

    struct VerifyPage {
        uint8_t mask;
        uint32_t bitErrResult;
        std::vector<uint32_t> records;
    };
    // One block compared from the page buffers (interleaved form), with the bit-error result and
    // records of every page read before the next page starts.
    std::vector<VerifyPage> VerifyBlockSm(const uint32_t blocks[4], uint32_t pages, const PageData& data,
                                          uint32_t excluded = 0)
    {
        ResetDevices();
        (void)bus::Read16(api->m_GangSktPort_p);
        api->SM_Clear();
        api->SM_SetSwitchMask(2, 1);
        bus::Write16(addr::kCompareMaskReg, 0xFF00);
        api->SM_ResetSwitchMask();
        api->SM_SetSwitchMask(2, 1);
        std::vector<VerifyPage> out;
        bool sel = false;
        uint32_t rec[5];
        auto collect = [&] {
            VerifyPage v{api->SM_VerData_GetResult(), bus::Read32(api->m_BitErrResultReg_p), {}};
            if (api->BitErrRecordAreaInstalled())
                for (uint32_t k = 0; k < 255; ++k) {
                    const uint32_t r = bus::Read32(api->m_BitErrRecords_p + 4 * k);
                    if (r == 0) break;
                    v.records.push_back(r);
                }
            out.push_back(v);
        };
        for (uint32_t p = 0; p < pages; ++p) {
            AddrRecord(blocks, p, rec);
            api->SM_SetNandAddr(rec, sel);
            const auto& d = data(p);
            api->CopyData2BRAM(d.data(), sel, uint32_t(d.size()));
            if (p > 0) collect();
            api->SM_DataCompareBuff8(uint32_t(d.size()) - excluded, sel, true);
            sel = !sel;
        }
        collect();
        api->SM_ResetSwitchMask();
        return out;
    }

    std::vector<uint8_t> DevicePage(int dut, uint32_t block, uint32_t page)
    {
        std::vector<uint8_t> v(kPage);
        rig.board.Device(dut).PageRead(nand::Row(block, page), v.data());
        return v;
    }

    SmOptions opt;
    BoardRig rig;
    NANDHardwareAPI* api = nullptr;
};

// ---- streaming ----

// One run of the streaming program or verify over a kind-4 window as the engine drives it: the
// window's blocks go to blocks + offset[i] on socket i; pages in `perSocket` are written with
// standard cycles instead (their stream bytes are skipped); `endBlock` cuts the programmed range
// (the rest of the window is drained on a first pass). Failing sockets are reported to the host.
struct QvRun {
    int result = 0;
    bool firstPass = false;
    uint32_t pagesLoaded = 0;  // stream pages requested by the run
    std::vector<sim::host::FailReport> reports;
};

struct QvDriver {
    QvDriver(SmHw& h, sim::host::MassStorage& m) : hw(h), ms(m) {}

    SmHw& hw;
    sim::host::MassStorage& ms;
    uint64_t streamPos = ~0ull;  // the engine's remembered stream position
    uint32_t offset[4] = {0, 0, 0, 0};
    std::vector<uint32_t> perSocketPages;
    std::function<std::vector<uint8_t>(int dut, uint32_t block, uint32_t page)> perSocketData;

    NANDHardwareAPI& A() { return *hw.api; }

    void Seek(uint64_t pos, int& fill, int& required, uint32_t& machineAddr)
    {
        A().SD_MassStorageWaitDone();
        uint64_t state = 0, position = 0, extra = 0;
        hw.rig.host.MassStorageControl(1, state, position, extra);
        if (state != 1) ExcErrorMsg(552, __LINE__, "stdnand", nullptr);
        if (position != pos) {
            state = 1;
            position = pos;
            extra = 0;
            if (!hw.rig.host.MassStorageControl(3, state, position, extra))
                ExcErrorMsg(689, __LINE__, "stdnand", nullptr);
        }
        fill = 0x2000;
        required = 0;
        machineAddr = 0;
        if (A().QV_MassStorageGetCurrentBRAMBuffer() == 1) {
            fill += 0x2000;
            required += 0x2000;
            machineAddr += 0x2000;
        }
        A().SD_MassStorageWaitDone();
        A().QV_MassStorageSetAddrWrapMode(1);
        A().QV_MassStorageSetBRAMAddr(uint32_t(fill));
    }

    void TopUp(int& fill, int required, QvRun& run)
    {
        if (fill >= required) return;
        const int k = (required - fill + 511) / 512;
        A().SD_MassStorageWaitDone();
        A().SD_MassStorageLoad(k);
        fill += 512 * k;
        run.pagesLoaded += uint32_t(k);
    }

    bool PerSocket(uint32_t page) const
    {
        for (uint32_t p : perSocketPages)
            if (p == page) return true;
        return false;
    }

    // The result of the page the machine worked on; reported when it failed.
    void Judge(AlgorithmTypes::DEV_OP_E op, uint32_t block, uint32_t page, QvRun& run, bool& stop)
    {
        const uint8_t m = A().SM_VerData_GetResult();
        if (m == 0) return;
        run.reports.push_back({op, m, (block << 12) | page, 0});
        if (!hw.rig.host.SocketFailReport(op, m, (block << 12) | page, 0) && !run.firstPass) stop = true;
    }

    QvRun Run(const ImagePageInfo& win, AlgorithmTypes::DEV_OP_E op, uint32_t endBlock = ~0u)
    {
        QvRun run;
        const uint32_t first = win.sector_num, winEnd = win.sector_num + win.num_sectors;
        const uint32_t end = endBlock < winEnd ? endBlock : winEnd;
        const uint64_t pos = (uint64_t(win.offset2_hi) << 32) | win.offset2_lo;
        run.firstPass = pos != streamPos;
        int fill = 0, required = 0;
        uint32_t machineAddr = 0;
        Seek(pos, fill, required, machineAddr);
        hw.ResetDevices();
        A().SM_Clear();
        const int code = op == AlgorithmTypes::PROGRAM ? 6 : 11;
        bool stop = false;
        bool sel = false;
        uint32_t block = first;
        for (; block < end && !stop; ++block) {
            (void)bus::Read16(A().m_GangSktPort_p);
            A().SM_SetSwitchMask(2, 0);
            bus::Write16(addr::kCompareMaskReg, 0xFF00);
            required += int(kPage);
            TopUp(fill, required, run);
            const uint32_t blocks[4] = {block + offset[0], block + offset[1], block + offset[2],
                                        block + offset[3]};
            uint32_t rec[5];
            for (uint32_t p = 0; p < kPpb && !stop; ++p) {
                SmHw::AddrRecord(blocks, p, rec);
                A().SM_SetNandAddr(rec, sel);
                if (p > 0) Judge(op, block, p - 1, run, stop);
                A().SD_MassStorageWaitDone();
                if (!PerSocket(p)) {
                    A().QV_StartOp(op, kPage, machineAddr, true, run.firstPass, sel);
                } else {
                    // (The verify's per-socket compare is the engine's; these tests program them.)
                    A().SM_ResetSwitchMask();
                    if (op == AlgorithmTypes::PROGRAM) WritePerSocket(blocks, block, p);
                    A().SM_SetSwitchMask(2, 0);
                }
                if (p + 1 < kPpb) {
                    required += int(kPage);
                    TopUp(fill, required, run);
                }
                machineAddr += kPage;
                sel = !sel;
            }
            const uint8_t m = A().SM_VerData_GetResult();
            if (m != 0 && !stop) {
                run.reports.push_back({op, m, (block << 12) | (kPpb - 1), 0});
                if (!hw.rig.host.SocketFailReport(op, m, (block << 12) | (kPpb - 1), 0) && !run.firstPass)
                    stop = true;
            }
            EXPECT_EQ(fill, required) << "stream level after block " << block;
            A().SM_ResetSwitchMask();
        }
        if (stop) run.result = code;
        // Drain: a first pass consumes the whole window.
        if (run.firstPass && block < winEnd) {
            for (; block < winEnd; ++block) {
                required += int(kPage);
                TopUp(fill, required, run);
                for (uint32_t p = 0; p < kPpb; ++p) {
                    if (p + 1 < kPpb) {
                        required += int(kPage);
                        TopUp(fill, required, run);
                    }
                    A().SD_MassStorageWaitDone();
                    A().QV_CopyBRAMBuffer(win.beg_data_p, kPage, machineAddr, true);
                    machineAddr += kPage;
                }
                EXPECT_EQ(fill, required) << "stream level after drained block " << block;
            }
        }
        A().SD_MassStorageWaitDone();
        A().QV_MassStorageSetAddrWrapMode(0);
        A().SD_MassStorageSetNumPages(16);
        A().SM_ResetSwitchMask();
        streamPos = pos;
        if (run.pagesLoaded > 0) {
            uint64_t state = 1, position = pos + uint64_t(run.pagesLoaded) * 512, extra = 0;
            hw.rig.host.MassStorageControl(2, state, position, extra);
        }
        return run;
    }

    // A page with data per socket: standard program cycles, each socket its own byte per cycle.
    void WritePerSocket(const uint32_t blocks[4], uint32_t block, uint32_t page)
    {
        std::vector<uint8_t> data[4];
        for (int i = 0; i < 4; ++i) data[i] = perSocketData(i, block, page);
        hw.Command(0x80);
        for (int j = 0; j < 5; ++j) {
            uint16_t a[4];
            for (int i = 0; i < 4; ++i) {
                const uint32_t row = blocks[i] * kPpb + page;
                const uint8_t bytes[5] = {0, 0, uint8_t(row), uint8_t(row >> 8), uint8_t(row >> 16)};
                a[i] = bytes[j];
            }
            A().AddrWriteSet(a);
        }
        const uint16_t saved = bus::Read16(A().m_DutMaskReg_p);
        for (uint32_t k = 0; k < kPage; ++k) {
            for (int i = 0; i < 4; ++i) bus::Write16(A().m_DutAddrReg_p[i], data[i][k]);
            bus::Write16(A().m_DutMaskReg_p, 0xFFFF);
            bus::Write16(A().m_GangSktPort_p, 0);
            bus::Write16(A().m_DutMaskReg_p, saved);
        }
        for (int i = 0; i < 4; ++i) bus::Write16(A().m_DutAddrReg_p[i], 0);
        hw.Command(0x10);
        hw.StatusCheck();
    }
};

}  // namespace smtest
