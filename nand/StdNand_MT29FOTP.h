// The engine variant of the MT29F2G08 family: its OTP pages reached either through the OTP
// operation mode (SET FEATURES 90h = 01h, then ordinary read and program cycles) or through the
// dedicated OTP commands (AFh read, A0h program, A5h protect), as the job's "MT29FCMD" option
// chooses; OTP protection; and a program status check that reads the status register itself.
#pragma once
#include <cstdint>

#include "nand/stdnand.h"

class StdNand_MT29FOTP : public StdNand {
public:
    static constexpr const char* kOtpFile = "StdNand_MT29FOTP";

    StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                     NAND_OTP_Info* otp, uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
                     uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark);
    StdNand_MT29FOTP(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                     NAND_OTP_Info* otp, NandDieInfo* dies, uint32_t dieDevStart, uint32_t dieImgStart,
                     uint32_t dieDevEnd, uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark);

    // In the buffer pool; null when the pool has no room or the device tables are refused.
    static StdNand_MT29FOTP* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                                       StdNandParamsPins* params, NAND_OTP_Info* otp, uint32_t dieDevStart,
                                       uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                                       uint32_t devAvailBytes, bool use8BitMark);
    static StdNand_MT29FOTP* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                                       StdNandParamsPins* params, NAND_OTP_Info* otp, NandDieInfo* dies,
                                       uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
                                       uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark);

    ~StdNand_MT29FOTP() noexcept(false) override;

    // ---- engine slots ----
    int ProgStatusCheck() override;
    int BlankCheckOTP() override;
    int ProgramOTP(ImagePageInfo& win) override;
    int VerifyOTP(ImagePageInfo& win) override;
    int ReadOTP(ImagePageInfo& win) override;

    // ---- host operation: locks the whole OTP area when an OTP sector is selected ----
    int Protect() override;

    // ---- this variant's own slots ----
    // force: the OTP sectors inside the window are read whatever the host's selection.
    virtual int ReadOTP(ImagePageInfo& win, bool force);
    virtual void EnterOTPMode();
    virtual void ExitOTPMode();

    // Status register against the program (E0h) or protect (60h, bit 7 ignored) pattern;
    // the mask of sockets that did not match (0 = all passed).
    uint8_t StatusCheck(bool protect);
    // Command, then the address of block[i] on socket i (page, column) by the address style.
    void CmdAddrLatch(uint8_t command, const uint32_t block[4], uint16_t page, uint16_t column, bool rowOnly);

private:
    // The shared frame of the OTP operations: die 0, chip enable low, the OTP mode entered and
    // left around the walk over the OTP list when "MT29FCMD" is set.
    int OtpPass(DEV_OP_E op, ImagePageInfo* win, bool force);
    int OtpWalk(DEV_OP_E op, ImagePageInfo* win, bool force, bool viaFeature);
    bool OtpTaken(DEV_OP_E op, const ImagePageInfo* win, bool force, const NAND_OTP_Sector& e);
};
