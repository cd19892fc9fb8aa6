// The algorithm object the module builds: the MT29F2G08 OTP variant that also times erase,
// blank check, program and verify, and, when the job enables ChipID programming, programs a
// 32-byte ChipID into one OTP page of each device (one socket at a time), rejects devices that
// carry a foreign ChipID, checks the ChipID again at power-down and hands the host one device
// record per socket.
#pragma once
#include <cstdint>

#include "nand/StdNand_MT29FOTP.h"

// {seconds, microseconds} of the real-time clock.
struct TimePair {
    uint32_t seconds;
    uint32_t microseconds;
};
void GetTime(TimePair& t);
// Seconds since `start`.
float GetElapsedTime(TimePair& start);

// What power-up found in a socket's ChipID page. Each 32-byte field is followed by a zero byte,
// so that it reads as a string of at most 32 characters.
struct ChipIDState {
    uint8_t read_ok;
    uint8_t blank;
    uint8_t valid;
    uint8_t chipid_read[33];
    uint8_t chipid_prog[33];
};

// A socket's device record: the host-visible record owning its length word and its text.
class DeviceRecord : public DevFactorySN {
public:
    DeviceRecord(uint16_t socket, uint32_t capacity);
    ~DeviceRecord() override;
    DeviceRecord(const DeviceRecord&) = delete;
    DeviceRecord& operator=(const DeviceRecord&) = delete;
};

// True when exactly one socket is active, the host selects the ChipID sector and the window
// holds it; *index = the active socket's index.
bool IsProgrammingSerialnumber(FlashProgAPI* host, ImagePageInfo& win, int* index);

class StdNand_Logger : public StdNand_MT29FOTP {
public:
    static constexpr const char* kLogFile = "StdNand_Logger_MT29FOTP";
    static constexpr uint32_t kChipIDBytes = 32;
    static constexpr uint32_t kRecordCapacity = 1200;

    StdNand_Logger(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                   NAND_OTP_Info* otp, uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
                   uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark);
    // In the buffer pool; null when the pool has no room or the device tables are refused.
    static StdNand_Logger* CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                                     NAND_OTP_Info* otp, uint32_t dieDevStart, uint32_t dieImgStart,
                                     uint32_t dieDevEnd, uint32_t dieImgEnd, uint32_t devAvailBytes,
                                     bool use8BitMark);
    ~StdNand_Logger() noexcept(false) override;
    StdNand_Logger(const StdNand_Logger&) = delete;
    StdNand_Logger& operator=(const StdNand_Logger&) = delete;

    using StdNand_MT29FOTP::Program;
    using StdNand_MT29FOTP::Verify;

    // ---- host operations ----
    void Initialize() override;
    void PowerUp() override;
    void PowerDown() override;
    int BlankCheck() override;
    int Erase() override;
    int Program(ImagePageInfo& win) override;
    int Verify(ImagePageInfo& win) override;

    // Second check of the ChipID pages, at the start of power-down.
    void VerifyChipID();

    // ---- inspection (host tools and tests) ----
    const DevFactorySN* DevRecordGet(uint32_t dut) const { return dut < kSockets ? m_DevRecord_p[dut] : nullptr; }
    bool ChipIDProgrammingOn() const { return m_bChipIDProgramming; }
    uint32_t OtpPageSizeGet() const { return m_otp_pagesize; }
    static const ChipIDState& ChipIDStateGet(uint32_t dut);
    static uint32_t ChipIDSectorGet();
    static const char* RawChipPartNumberGet();

protected:
    DeviceRecord* m_DevRecord_p[4] = {};
    uint32_t m_DevRecordLen = kRecordCapacity;
    bool m_bChipIDProgramming = false;
    float m_EraseTime = 0;
    float m_BlankcheckTime = 0;
    float m_ProgramTime = 0;
    float m_VerifyTime = 0;
    uint8_t* m_ChipIDPage_p = nullptr;
    uint32_t m_otp_pagesize = 0;  // bus units of the ChipID sector
    uint8_t* m_DataFromChipAfterProg[4] = {};
    ImagePageInfo m_SerNum_img_page_info;

private:
    uint32_t OtpPageBytes() const { return m_otp_pagesize * (m_DataWidth / 8u); }
    // A window over m_ChipIDPage_p holding the ChipID sector.
    ImagePageInfo ChipIDWindow();
    void BuffersRelease();
    // Appends to socket index dut's record text; never past its capacity.
    void RecordAppend(uint32_t dut, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
    void RecordAppendHex(uint32_t dut, const uint8_t* bytes, uint32_t n);
    void RecordAppendTime(uint32_t dut, const char* name, float seconds);
    void RecordBuild(uint32_t dut);
};
