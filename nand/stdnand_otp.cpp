// The standard NAND engine's OTP pages: blank check, program, verify and read of the pages
// listed in the device's OTP record, in its generic form (the record's prefix commands, then
// ordinary read and program cycles). Device variants with their own OTP access replace these.
#include <cstdio>

#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "nand/stdnand.h"
#include "ose.h"

namespace {
constexpr uint8_t kCmdRead = 0x00, kCmdProgram = 0x80, kCmdStatus = 0x70;
constexpr uint32_t kHostFirstDelay = 50000;  // before the first OTP page is read
constexpr uint32_t kSettle = 5;
}  // namespace

uint8_t* StdNand::OtpPageLocate(const ImagePageInfo* win, uint32_t sector, uint32_t& units, const char* file)
{
    char text[128];
    uint64_t first = 0, size = 0;
    if (!SectorRange(sector, first, size) || size == 0 || size > m_PageWords) {
        std::snprintf(text, sizeof text, "OTP sector %u has no page-sized entry in the sector table",
                      unsigned(sector));
        ExcErrorMsg(40, __LINE__, file, text);
    }
    units = uint32_t(size);
    if (win == nullptr) return nullptr;
    uint64_t winFirst = 0, winSize = 0;
    const uint64_t bpw = m_DataWidth / 8u;
    bool ok = SectorRange(win->sector_num, winFirst, winSize) && first >= winFirst &&
              win->beg_data_p != nullptr && win->end_data_p != nullptr && win->end_data_p >= win->beg_data_p;
    uint64_t rel = 0;
    if (ok) {
        rel = (first - winFirst) * bpw;
        const uint64_t winLen = uint64_t(win->end_data_p - win->beg_data_p) + 1;
        ok = rel <= winLen && winLen - rel >= size * bpw;
    }
    if (!ok) {
        std::snprintf(text, sizeof text, "OTP sector %u lies outside the image window (sectors %u+%u)",
                      unsigned(sector), unsigned(win->sector_num), unsigned(win->num_sectors));
        ExcErrorMsg(40, __LINE__, file, text);
    }
    return win->beg_data_p + rel;
}

int StdNand::BlankCheckOTP()
{
    if (m_OtpInfo_p == nullptr) return 0;
    return OtpGenericPass(AlgorithmTypes::BLANKCHECK, nullptr);
}

int StdNand::ProgramOTP(ImagePageInfo& win)
{
    if (m_OtpInfo_p == nullptr) return 0;
    return OtpGenericPass(AlgorithmTypes::PROGRAM, &win);
}

int StdNand::VerifyOTP(ImagePageInfo& win)
{
    if (m_OtpInfo_p == nullptr) return 0;
    return OtpGenericPass(AlgorithmTypes::VERIFY, &win);
}

int StdNand::ReadOTP(ImagePageInfo& win)
{
    if (m_OtpInfo_p == nullptr) return 0;
    return OtpGenericPass(AlgorithmTypes::READ, &win);
}

int StdNand::OtpGenericPass(DEV_OP_E op, ImagePageInfo* win)
{
    const NAND_OTP_Info& info = *m_OtpInfo_p;
    FlashProgAPI* h = Host();
    const bool blank = op == AlgorithmTypes::BLANKCHECK;
    const bool program = op == AlgorithmTypes::PROGRAM;
    const int dieFail = program ? 6 : 12;
    const uint32_t preCmds = info.pre_cmd_len < sizeof info.pre_cmds ? info.pre_cmd_len : sizeof info.pre_cmds;
    if (blank) dbgprintf("StdNand::BlankCheckOTP()\n");
    if (info.sectors == nullptr) return 0;

    for (uint32_t idx = 0; idx < info.num_pages; ++idx) {
        const NAND_OTP_Sector& e = info.sectors[idx];
        const bool take = blank ? (h->SectorEnableGet(1, e.sector) || m_bForceOTPBlankCheck)
                                : (OtpSectorInWindow(*win, e.sector) && h->SectorEnableGet(1, e.sector));
        if (!take) continue;
        if (op == AlgorithmTypes::READ) dbgprintf("StdNand::ReadOTP() sector #%d\n", int(idx));
        if (op == AlgorithmTypes::VERIFY) dbgprintf("StdNand::VerifyOTP() sector #%d\n", int(idx));
        if (program) dbgprintf("StdNand::ProgramOTP() sector #%d\n", int(idx));

        uint32_t units = 0;
        uint8_t* data = OtpPageLocate(blank ? nullptr : win, e.sector, units, kFile);
        uint32_t dieBlock[4], die[4];
        BlockNumTranslate(e.block, nullptr, dieBlock, die);
        const uint32_t address = DeviceAddrCompute(dieBlock[0], e.page) + e.column;

        for (uint32_t d = 0; d < Dies(); ++d) {
            if (!CheckDieExist(d, die) || !SwitchToDie(d, die)) continue;
            ChipEnable(false);
            if (ResetDie() != 0) return dieFail;
            if (op == AlgorithmTypes::READ && idx == 0) h->TimeDelay(kHostFirstDelay);
            ChipEnable(false);
            for (uint32_t k = 0; k < preCmds; ++k) Cmd(info.pre_cmds[k]);

            uint32_t rows[4];
            for (uint32_t i = 0; i < kSockets; ++i) rows[i] = dieBlock[i] * m_PagesPerBlock + e.page;
            uint16_t bytes[6][4];
            const int n = AddressBytes(rows, e.column, false, bytes);
            if (AddressCycles() != 0) {
                Cmd(program ? kCmdProgram : kCmdRead);
                if (m_parms->flags1 & 0x10000u) ChipEnablePulse();
                SendAddress(bytes, n);
            }
            bool started = false;
            if (!program) {
                if (info.otp_flags & 0x01u) Cmd(info.read_confirm_cmd);
            } else {
                ChipEnable(false);
                BufferedWrite(data, units);
                if (info.otp_flags & 0x02u) {
                    Cmd(info.prog_confirm_cmd);
                    started = true;
                }
            }
            ChipEnable(false);
            h->SettleDelay(kSettle);

            if (op == AlgorithmTypes::READ) {
                SinglePortRead(data, units);
            } else if (op == AlgorithmTypes::VERIFY) {
                CompareMaskSet(m_DataCompMask);
                for (uint32_t k = 0; k < units; ++k) {
                    CompareValueSet(m_DataWidth == 16 ? uint16_t((data[2 * k] << 8) | data[2 * k + 1])
                                                      : uint16_t(data[k]));
                    const uint16_t m = GangLoad();
                    if (m != 0 &&
                        !MisCompare(AlgorithmTypes::VERIFY, uint8_t(m & 0xFF), address + k, CompareValueGet()))
                        return 11;
                }
            } else if (blank) {
                if (GangBlankCompare(units, address) != 0) return 3;
            } else if (started) {
                // The page must finish before anything else reaches the die: the next page's
                // reset, or the caller's reset after the pass, would cut its program short.
                Cmd(kCmdStatus);
                CompareValueSet(uint16_t(m_ReadyBit | 0x80));
                CompareMaskSet(uint16_t(~(m_ReadyBit | 0x81)));
                uint16_t m = 0;
                for (uint32_t i = 0; i < StatusPolls(); ++i) {
                    m = GangLoad();
                    if (m == 0) break;
                    Spin(10);
                }
                if (m != 0 && !MisCompare(AlgorithmTypes::PROGRAM, uint8_t(m & 0xFF), address, CompareValueGet()))
                    return 6;
            }
        }
    }
    if (blank) dbgprintf("StdNand::BlankCheck()  BlankCheck OTP pages finished\n");
    return 0;
}
