// The engine's bus building blocks (addresses, status polls, sockets in and out of an
// operation, failure reports), the host stand-in's wiring to the board, and the module factory.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "EngineRig.h"
#include "frame/LM_Phapi.h"
#include "frame/LmMain.h"
#include "nand/NANDAPI.h"

namespace nandtest {
namespace {

namespace fpga = sim::board::fpga;

TEST(Bus, AddressBytesPerSocketAndStatePolls)
{
    EngineRig r;
    r.Start();
    r.dev(0).TraceEnable(true);
    r.dev(1).TraceEnable(true);
    r.alg->HardwareGet()->PinSet(PIN_CE, PIN_LOW);  // an operation selects the sockets first
    const uint32_t blocks[4] = {5, 6, 5, 5};
    ASSERT_EQ(r.Op([&] { return r.alg->BlkAddSet(0x80, false, 5, blocks, 2, 750, false); }), 0);
    EXPECT_EQ(NormalizeStatus(r.dev(0).TraceText()), "C70 S* C80 A00 A00 A42 A01 A00");  // row 322
    EXPECT_EQ(NormalizeStatus(r.dev(1).TraceText()), "C70 S* C80 A00 A00 A82 A01 A00");  // row 386
    r.Op([&] { return r.alg->ResetDevice(); });

    uint32_t out[5] = {};
    const uint32_t rows[4] = {5, 6, 0x400, 0};
    r.alg->GenerateDevAddr(rows, 2, out);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0u);
    EXPECT_EQ(out[2], 0x02028242u);  // row bytes 0: 0x42, 0x82, 0x02, 0x02
    EXPECT_EQ(out[3], 0x00000101u);  // row bytes 1: 0x01, 0x01, 0x00, 0x00
    EXPECT_EQ(out[4], 0x00010000u);

    // No polls: no status read at all.
    r.alg->HardwareGet()->PinSet(PIN_CE, PIN_LOW);
    r.dev(0).TraceClear();
    EXPECT_EQ(r.Op([&] { return r.alg->BusyWait(0, AlgorithmTypes::READ, 0, true); }), 0);
    EXPECT_EQ(r.dev(0).TraceText().find('S'), std::string::npos);
    EXPECT_TRUE(r.protocolErrors.empty()) << r.protocolErrors.front();
}

TEST(Bus, SocketStillBusyIsReportedOnceWithTheCallersOperation)
{
    EngineRig r;
    r.Start();
    r.dev(3).Faults().stuckBusy = sim::board::kBusyErase;
    const uint32_t blocks[4] = {9, 9, 9, 9};
    EXPECT_EQ(r.Op([&] {
        return r.alg->EraseBlock(9, const_cast<uint32_t*>(blocks), const_cast<uint32_t*>(blocks));
    }),
              0);
    auto rep = r.Reports(AlgorithmTypes::ERASE);
    ASSERT_EQ(rep.size(), 1u);
    EXPECT_EQ(rep[0].mask, 0x8);
    EXPECT_EQ(rep[0].address, 9u << 12);
    EXPECT_EQ(r.dev(0).BlockInfo(9).eraseAttempts, 1u);
}

TEST(Bus, FrozenSocketsComeBackAndKeepTheOperationAlive)
{
    EngineRig r;
    r.Start();
    EXPECT_TRUE(r.alg->SetDutsState(0x1));
    EXPECT_EQ(r.alg->m_FrozenDutMask, 0xEu);
    EXPECT_EQ(ActiveDUTMaskGet(), 0x1);
    for (int s : {1, 2, 3}) EXPECT_EQ(r.host().SocketStatusGet(s), SKT_IN_FREEZE_MODE);
    // With sockets frozen the operation goes on whatever the host answers.
    r.host().SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_TRUE(r.alg->MisCompare(AlgorithmTypes::PROGRAM, 0x1, 0x1234, 0));
    EXPECT_TRUE(r.alg->SetDutsState(0xFF));
    EXPECT_EQ(r.alg->m_FrozenDutMask, 0u);
    EXPECT_EQ(ActiveDUTMaskGet(), 0xF);
    EXPECT_FALSE(r.alg->MisCompare(AlgorithmTypes::PROGRAM, 0x1, 0x1234, 0));
    EXPECT_TRUE(r.alg->MisCompare(AlgorithmTypes::PROGRAM, 0x0, 0, 0) == false);
    // The platform layer keeps the last failure per socket.
    AlgorithmTypes::DEV_OP_E op;
    uint64_t addr = 0;
    theLM_Phapi.SocketFailStatusGet(0, op, addr);
    EXPECT_EQ(op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(addr, 0x1234u);
}

TEST(Bus, HostAnswerZeroStopsTheOperation)
{
    EngineRig r;
    r.ImageSet(2);
    r.dev(1).Faults().programFail = {{0, 0}};
    r.Start();
    r.host().SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(false));
    EXPECT_EQ(r.Program(0, 2), 6);
    ASSERT_EQ(r.host().FailReports().size(), 1u);
    EXPECT_EQ(r.host().FailReports()[0].address, 1u);
    EXPECT_TRUE(r.dev(0).PageErased(2));  // stopped after page 1
}

TEST(HostWiring, SuppliesPinsInterfaceAndSocketStates)
{
    sim::HostRig rig;
    auto& h = rig.host;
    auto& b = rig.board;
    EXPECT_EQ((b.Reg(fpga::kIdCtrlA) >> 12) & 0xF, 0xFu);  // every socket enabled at the start
    h.Supply1LevelSet(330, false);
    h.Supply3LevelSet(320, false);
    EXPECT_FALSE(b.DevicesPowered());
    h.Supply2LevelSet(800, true);
    EXPECT_TRUE(b.DevicesPowered());
    EXPECT_EQ(b.Supply(3), 320);
    h.DUTInterfaceEnable(1);
    EXPECT_TRUE(b.DutInterfaceEnabled());

    h.SocketStatusSet(SKT_IN_FREEZE_MODE, 2);  // DUT 2
    EXPECT_EQ((b.Reg(fpga::kIdCtrlA) >> 12) & 0xF, 0xBu);
    h.SocketStatusSet(SKT_DISABLE, 4);  // DUT 0
    EXPECT_EQ((b.Reg(fpga::kIdCtrlA) >> 12) & 0xF, 0xAu);
    EXPECT_EQ((b.Reg(fpga::kIdCtrlA) >> 8) & 0x3, 1u);  // first enabled DUT reads
    h.ReadSocketSet(1);
    EXPECT_EQ((b.Reg(fpga::kIdCtrlA) >> 8) & 0x3, 3u);
    h.SocketStatusSet(SKT_ENABLE, 2);
    EXPECT_EQ((b.Reg(fpga::kIdCtrlA) >> 12) & 0xF, 0xEu);

    // The chip-enable pin drives the selected sockets' chip enables.
    h.PinLevelSet(PIN_CE, PIN_LOW, 0, 0);
    EXPECT_EQ(b.SelectedMask(), 0xE);
    h.PinLevelSet(PIN_CE, PIN_HIGH, 0, 0);
    EXPECT_EQ(b.SelectedMask(), 0x0);

    h.BBScanDoneSet(0);
    h.BBScanDoneSet(1);
    EXPECT_EQ(h.BBScanDoneHistory(), (std::vector<int>{0, 1}));
}

TEST(HostWiring, FailurePoliciesAndImageWindows)
{
    sim::HostRig rig;
    auto& h = rig.host;
    // Default: reported sockets disabled, true while one is left.
    EXPECT_TRUE(h.SocketFailReport(AlgorithmTypes::PROGRAM, 0x3, 0, 0));
    EXPECT_EQ(h.SocketStatusGet(4), SKT_DISABLE);
    EXPECT_EQ(h.SocketStatusGet(3), SKT_DISABLE);
    EXPECT_EQ((rig.board.Reg(fpga::kIdCtrlA) >> 12) & 0xF, 0xCu);
    EXPECT_FALSE(h.SocketFailReport(AlgorithmTypes::PROGRAM, 0xC, 0, 0));
    h.SocketStatusInit(SKT_ENABLE);
    h.SetFailReportPolicy(sim::host::SimHost::PolicyAnswer(true));
    EXPECT_TRUE(h.SocketFailReport(AlgorithmTypes::VERIFY, 0xF, 0, 0));
    EXPECT_EQ(h.SocketStatusGet(1), SKT_ENABLE);
    h.SetFailReportPolicy(nullptr);
    EXPECT_TRUE(h.SocketFailReport(AlgorithmTypes::VERIFY, 0x1, 0, 0));
    EXPECT_EQ(h.SocketStatusGet(4), SKT_DISABLE);

    h.ImageSet(std::vector<uint8_t>(3 * 100, 0xAB));
    ImagePageInfo w = h.ImageWindow(1, 2, 100);
    EXPECT_EQ(w.beg_data_p, h.Image().data() + 100);
    EXPECT_EQ(w.end_data_p, h.Image().data() + 299);
    EXPECT_EQ(w.Offset(), 100u);
    EXPECT_EQ(w.sector_num, 1u);
    EXPECT_EQ(w.num_sectors, 2u);
    EXPECT_THROW(h.ImageWindow(2, 2, 100), std::out_of_range);

    h.AbortAfter(2);
    EXPECT_EQ(h.SysEvtChk(), 0);
    EXPECT_NE(h.SysEvtChk(), 0);
    h.AbortAfter(0);
    bool stop = false;
    h.abort_when = [&] { return stop; };
    EXPECT_EQ(h.SysEvtChk(), 0);
    stop = true;
    EXPECT_NE(h.SysEvtChk(), 0);
}

// The module's factory builds the engine from the device tables.
TEST(Factory, ModuleBuildsTheEngine)
{
    sim::HostRig rig;
    ASSERT_NE(AlgoFactoryGet(), nullptr);
    PLAlgorithm* alg = AlgoCreate();
    ASSERT_NE(alg, nullptr);
    EXPECT_NE(dynamic_cast<StdNand*>(alg), nullptr);
    EXPECT_EQ(alg->AlgoTypeGet(), uint32_t(AlgorithmTypes::ALGO_NAND));
    EXPECT_EQ(alg->GetDevParms(), &dt::_parms);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 1);
    alg->ProgApiPtrSet(&rig.host);
    rig.host.OptionSet("Bad block handling type", 1);
    auto e = rig.host.Call([&] { alg->Initialize(); });
    ASSERT_FALSE(e) << e->what();
    e = rig.host.Call([&] { PLAlgorithm::AlgorithmDestruct(alg); });
    ASSERT_FALSE(e) << e->what();
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
}

}  // namespace
}  // namespace nandtest
