// The MT29F2G08 engine variant: OTP blank check, program, verify and read in the device's own
// OTP access (OTP operation mode or dedicated commands), OTP protection, and the explicit
// status-register check after a program.
#include "nand/StdNand_MT29FOTP.h"

#include <new>

#include "frame/BusAccess.h"
#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "ose.h"

namespace {
constexpr const char* kOptFeatureCommands = "MT29FCMD";

// The confirm codes pair with the opening code of the same operation: 00h or AFh is closed by 30h,
// and 80h, A0h or A5h by 10h.
constexpr uint8_t kCmdRead = 0x00, kCmdReadConfirm = 0x30, kCmdProgram = 0x80, kCmdProgramConfirm = 0x10,
                  kCmdStatus = 0x70, kCmdSetFeatures = 0xEF;
constexpr uint8_t kCmdOtpRead = 0xAF, kCmdOtpProgram = 0xA0, kCmdOtpProtect = 0xA5;
constexpr uint8_t kFeatureArrayMode = 0x90;

// Status patterns: bit 7 not write-protected, 6 ready, 5 array ready, 1 and 0 no failure.
constexpr uint16_t kProgStatus = 0xE0, kProgStatusMask = 0xFF1C;
// A set mask bit leaves that bit out of the comparison. 0xFF1C therefore compares bits 7, 6, 5, 1
// and 0, while 0xFF9C also drops bit 7, so a device that reports itself write-protected after the
// lock still matches.
constexpr uint16_t kProtStatus = 0x60, kProtStatusMask = 0xFF9C;
}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                                   NAND_OTP_Info* otp, uint32_t dieDevStart, uint32_t dieImgStart,
                                   uint32_t dieDevEnd, uint32_t dieImgEnd, uint32_t devAvailBytes,
                                   bool use8BitMark)
    : StdNand(parms, pins, sects, params, otp, dieDevStart, dieImgStart, dieDevEnd, dieImgEnd, devAvailBytes,
              use8BitMark)
{
}

StdNand_MT29FOTP::StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                                   NAND_OTP_Info* otp, NandDieInfo* dies, uint32_t dieDevStart,
                                   uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                                   uint32_t devAvailBytes, bool use8BitMark)
    : StdNand(parms, pins, sects, params, otp, dies, dieDevStart, dieImgStart, dieDevEnd, dieImgEnd,
              devAvailBytes, use8BitMark)
{
}

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                                              StdNandParamsPins* params, NAND_OTP_Info* otp,
                                              uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
                                              uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark)
{
    return CreateObj(parms, pins, sects, params, otp, nullptr, dieDevStart, dieImgStart, dieDevEnd, dieImgEnd,
                     devAvailBytes, use8BitMark);
}

StdNand_MT29FOTP* StdNand_MT29FOTP::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                                              StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                                              uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
                                              uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark)
{
    auto* p = new (PoolTag{}) StdNand_MT29FOTP(parms, pins, sects, params, otp, dies, dieDevStart, dieImgStart,
                                               dieDevEnd, dieImgEnd, devAvailBytes, use8BitMark);
    // A refusal before the handshake does not stop the constructor, it only sets m_bCtorRefused.
    // The finished object is destroyed here, so the caller sees the same null as for a full pool.
    if (p != nullptr && p->m_bCtorRefused) {
        PLAlgorithm::AlgorithmDestruct(p);
        return nullptr;
    }
    return p;
}

StdNand_MT29FOTP::~StdNand_MT29FOTP() noexcept(false) = default;

// ---------------------------------------------------------------------------------------------
// Bus sequences

void StdNand_MT29FOTP::EnterOTPMode()
{
    // SET FEATURES takes one address cycle, the feature number, and then four parameter bytes.
    // Only the first byte selects the mode, but all four have to be sent.
    static const uint8_t kOtpMode[4] = {0x01, 0x00, 0x00, 0x00};
    Cmd(kCmdSetFeatures);
    m_NandAPI_p->SetALE(true);
    GangStore(kFeatureArrayMode);
    m_NandAPI_p->SetALE(false);
    m_NandAPI_p->DataWriteBuff8(kOtpMode, 4);
}

void StdNand_MT29FOTP::ExitOTPMode()
{
    // Zero in the same feature brings the ordinary array back. Until this has run, reads and
    // programs reach the OTP pages instead of the array blocks.
    static const uint8_t kNormalMode[4] = {0x00, 0x00, 0x00, 0x00};
    Cmd(kCmdSetFeatures);
    m_NandAPI_p->SetALE(true);
    GangStore(kFeatureArrayMode);
    m_NandAPI_p->SetALE(false);
    m_NandAPI_p->DataWriteBuff8(kNormalMode, 4);
}

void StdNand_MT29FOTP::CmdAddrLatch(uint8_t command, const uint32_t block[4], uint16_t page, uint16_t column,
                                    bool rowOnly)
{
    if (AddressCycles() == 0) return;  // unknown address style: nothing is sent
    uint32_t rows[4];
    // The row is the page number counted through the whole device: block 2, page 5 with 64 pages
    // per block gives 2 * 64 + 5 = 133. Each socket has its own row, so the sockets may work on
    // different blocks in the same cycles.
    for (uint32_t i = 0; i < kSockets; ++i) rows[i] = block[i] * m_PagesPerBlock + page;
    uint16_t bytes[6][4];
    // bytes[k] holds address cycle k for the four sockets, and n is the number of cycles to send.
    const int n = AddressBytes(rows, column, rowOnly, bytes);
    Cmd(command);
    if (m_parms->flags1 & 0x10000u) ChipEnablePulse();
    for (int k = 0; k < n; ++k) m_NandAPI_p->AddrWriteSet(bytes[k]);
}

uint8_t StdNand_MT29FOTP::StatusCheck(bool protect)
{
    Cmd(kCmdStatus);
    CompareValueSet(protect ? kProtStatus : kProgStatus);
    CompareMaskSet(protect ? kProtStatusMask : kProgStatusMask);
    // The status command is sent once and the register is then read again and again. The loop ends
    // at the first read in which all compared sockets match, so a socket that reports a failure
    // costs the full number of polls.
    const uint32_t polls = StatusPolls();
    uint16_t r = 0;
    for (uint32_t i = 0; i < polls; ++i) {
        r = GangLoad();
        if ((r & 0xFF) == 0) return 0;
        Spin(10);
    }
    // A prog_timeout of 0 turns the check off: no status is read and the result is a pass.
    if (polls == 0) return 0;
    if (!protect) ::Post2EvtLog("MT29OTP pages are protected.");
    return uint8_t(r & 0xFF);
}

int StdNand_MT29FOTP::ProgStatusCheck()
{
    const uint8_t m = StatusCheck(false);
    // MisCompare receives the failing sockets and decides whether the operation goes on. Only when
    // it answers false does the failure code 6 go back to the caller.
    if (m != 0 && !MisCompare(AlgorithmTypes::PROGRAM, m, 0, kProgStatus)) return 6;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// OTP operations

int StdNand_MT29FOTP::ReadOTP(ImagePageInfo& win)
{
    return ReadOTP(win, false);
}

int StdNand_MT29FOTP::ReadOTP(ImagePageInfo& win, bool force)
{
    (void)OtpPass(AlgorithmTypes::READ, &win, force);
    // The walk has no failure code for READ, it returns 0 on that path, so dropping the result
    // loses nothing.
    return 0;
}

int StdNand_MT29FOTP::VerifyOTP(ImagePageInfo& win)
{
    return OtpPass(AlgorithmTypes::VERIFY, &win, false);
}

int StdNand_MT29FOTP::ProgramOTP(ImagePageInfo& win)
{
    return OtpPass(AlgorithmTypes::PROGRAM, &win, false);
}

int StdNand_MT29FOTP::BlankCheckOTP()
{
    dbgprintf("StdNand_MT29FOTP::BlankCheckOTP()\n");
    // A blank check has no image behind it, hence the null window. OtpTaken and the calls of
    // OtpPageLocate treat this operation apart for that reason.
    return OtpPass(AlgorithmTypes::BLANKCHECK, nullptr, false);
}

bool StdNand_MT29FOTP::OtpTaken(DEV_OP_E op, const ImagePageInfo* win, bool force, const NAND_OTP_Sector& e)
{
    // This test has to stay first: for a blank check win is null, and the next line dereferences
    // it.
    if (op == AlgorithmTypes::BLANKCHECK) return Host()->SectorEnableGet(1, e.sector) || m_bForceOTPBlankCheck;
    if (!OtpSectorInWindow(*win, e.sector)) return false;
    // force overrides the host's selection for reads only, and the window test above still applies
    // to it.
    return (op == AlgorithmTypes::READ && force) || Host()->SectorEnableGet(1, e.sector);
}

int StdNand_MT29FOTP::OtpPass(DEV_OP_E op, ImagePageInfo* win, bool force)
{
    uint32_t v = 0;
    const bool viaFeature = Option(kOptFeatureCommands, v) && v != 0;
    // Every page the walk will touch is checked against the window first, so that a refused
    // window never leaves the device in its OTP mode.
    if (m_OtpInfo_p != nullptr && m_OtpInfo_p->sectors != nullptr) {
        // This pass asks the same OtpTaken question as OtpWalk, so both cover the same pages. The
        // pointer and the unit count are thrown away here, and the walk locates each page again.
        for (uint32_t idx = 0; idx < m_OtpInfo_p->num_pages; ++idx) {
            const NAND_OTP_Sector& e = m_OtpInfo_p->sectors[idx];
            uint32_t units = 0;
            if (OtpTaken(op, win, force, e))
                (void)OtpPageLocate(op == AlgorithmTypes::BLANKCHECK ? nullptr : win, e.sector, units, kOtpFile);
        }
    }
    SwitchToDie(0, nullptr);
    ChipEnable(false);
    if (viaFeature) EnterOTPMode();
    const int r = OtpWalk(op, win, force, viaFeature);
    // OtpWalk hands its failures back as a return value, so the OTP mode is left after a mismatch
    // as well.
    if (viaFeature) ExitOTPMode();
    return r;
}

int StdNand_MT29FOTP::OtpWalk(DEV_OP_E op, ImagePageInfo* win, bool force, bool viaFeature)
{
    if (m_OtpInfo_p == nullptr || m_OtpInfo_p->sectors == nullptr) return 0;
    const NAND_OTP_Info& info = *m_OtpInfo_p;
    const bool program = op == AlgorithmTypes::PROGRAM;
    const bool wide = m_DataWidth == 16;
    // The opening command depends on operation and access: a verify opens with 00h inside the OTP
    // mode and with AFh outside it, a program with 80h or A0h.
    const uint8_t open = program ? (viaFeature ? kCmdProgram : kCmdOtpProgram) : (viaFeature ? kCmdRead : kCmdOtpRead);

    for (uint32_t idx = 0; idx < info.num_pages; ++idx) {
        const NAND_OTP_Sector& e = info.sectors[idx];
        if (!OtpTaken(op, win, force, e)) continue;
        if (op == AlgorithmTypes::READ) dbgprintf("StdNand_MT29FOTP::ReadOTP() sector #%d\n", int(idx));
        if (op == AlgorithmTypes::VERIFY) dbgprintf("StdNand_MT29FOTP::VerifyOTP() sector #%d\n", int(idx));
        if (program) dbgprintf("StdNand_MT29FOTP::ProgramOTP() sector #%d\n", int(idx));

        uint32_t units = 0;
        uint8_t* data = OtpPageLocate(op == AlgorithmTypes::BLANKCHECK ? nullptr : win, e.sector, units, kOtpFile);
        // The table's block goes to all four sockets as it stands, with no bad-block translation.
        const uint32_t blocks[4] = {e.block, e.block, e.block, e.block};
        const uint32_t address = DeviceAddrCompute(e.block, e.page) + e.column;
        CmdAddrLatch(open, blocks, uint16_t(e.page), uint16_t(e.column), false);

        if (program) {
            BufferedWrite(data, units);
            Cmd(kCmdProgramConfirm);
            Spin(10);
            const uint8_t m = StatusCheck(false);
            // Each page is checked before the next one is opened. When the walk ends here, the
            // pages before this one are already programmed.
            if (m != 0 && !MisCompare(AlgorithmTypes::PROGRAM, m, 0, kProgStatus)) return 6;
            continue;
        }

        Cmd(kCmdReadConfirm);
        // The wait grows with the device's read timeout: a value of 25 gives 10 * (25 + 20) = 450
        // loops.
        Spin(10 * (m_read_timeout + 20));  // tR: the busy line is not polled
        if (op == AlgorithmTypes::READ) {
            SinglePortRead(data, units);
        } else if (op == AlgorithmTypes::VERIFY) {
            // Reading needs the data itself, so it uses the single ports. Verify needs only a
            // match per socket, so it lets the gang port compare all sockets in one load.
            CompareMaskSet(m_DataCompMask);
            for (uint32_t k = 0; k < units; ++k) {
                // On a 16-bit bus unit k takes bytes 2k and 2k+1 with the high byte first: 12h,
                // 34h is compared as 1234h.
                CompareValueSet(wide ? uint16_t((data[2 * k] << 8) | data[2 * k + 1]) : uint16_t(data[k]));
                // Each load clocks the next unit out of the devices and returns the mismatch mask
                // for it. There must be exactly one load per unit, after its compare value is set,
                // or the data and the expected values drift apart.
                const uint16_t m = GangLoad();
                if ((m & 0xFF) != 0 &&
                    !MisCompare(AlgorithmTypes::VERIFY, uint8_t(m & 0xFF), address + k, CompareValueGet()))
                    return 11;
            }
        } else if (GangBlankCompare(units, address) != 0) {
            return 3;
        }
    }
    if (op == AlgorithmTypes::BLANKCHECK)
        dbgprintf("StdNand_MT29FOTP::BlankCheck()  BlankCheck OTP pages finished\n");
    return 0;
}

int StdNand_MT29FOTP::Protect()
{
    dbgprintf("StdNand_MT29FOTP::Protect()\n");
    uint32_t v = 0;
    const bool viaFeature = Option(kOptFeatureCommands, v) && v != 0;
    SwitchToDie(0, nullptr);
    ChipEnable(false);
    if (viaFeature) EnterOTPMode();

    // Selection for protection is asked with 2, while OtpTaken asks with 1, so a sector chosen for
    // programming is not locked by that choice alone. One selected sector is enough, and the scan
    // stops there.
    bool selected = false;
    if (m_OtpInfo_p != nullptr && m_OtpInfo_p->sectors != nullptr)
        for (uint32_t idx = 0; idx < m_OtpInfo_p->num_pages && !selected; ++idx)
            selected = Host()->SectorEnableGet(2, m_OtpInfo_p->sectors[idx].sector);
    int r = 0;
    if (selected) {
        // One sequence locks the whole area, whichever page was selected.
        static const uint32_t kBlock0[4] = {0, 0, 0, 0};
        CmdAddrLatch(viaFeature ? kCmdProgram : kCmdOtpProtect, kBlock0, 1, 0, false);
        if (viaFeature) {
            // Inside the OTP mode the lock is an ordinary program cycle to page 1 and needs a data
            // byte, 00h. The dedicated A5h command goes straight to its confirm.
            static const uint8_t kZero = 0x00;
            m_NandAPI_p->DataWriteBuff8(&kZero, 1);
        }
        Cmd(kCmdProgramConfirm);
        Spin(10);
        const uint8_t m = StatusCheck(true);
        // The failure is kept in r instead of being returned at once, because the OTP mode still
        // has to be left below.
        if (m != 0 && !MisCompare(AlgorithmTypes::PROTECT, m, 0, kProtStatus)) r = 7;
        dbgprintf("StdNand_MT29FOTP::Protect() Done\n");
    }
    if (viaFeature) ExitOTPMode();
    return r;
}
