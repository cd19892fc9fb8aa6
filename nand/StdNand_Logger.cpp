// The logging variant of the MT29F2G08 engine: operation times from the real-time clock, the
// ChipID page (classified at power-up, programmed and verified one socket at a time, checked
// again at power-down) and the per-socket device record posted at power-down.
#include "nand/StdNand_Logger.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "frame/LM_Phapi.h"
#include "nand/NANDAPI.h"
#include "ose.h"

namespace {

constexpr const char* kOptChipIDProgramming = "ChipID-Programming";
constexpr const char* kOptChipIDSector = "ChipID-Sector";
constexpr uint32_t kPartNumberSize = 80;
constexpr uint32_t kDumpBytes = 100;

// Module data: one algorithm object uses it.
char RawChipPartNumber[kPartNumberSize];
uint32_t secsi_sector_start = 0;
ChipIDState ChipID_Data[4];

struct NamedValue {
    uint32_t value;
    const char* name;
};
constexpr NamedValue DevopStrings[] = {
    {AlgorithmTypes::IDCHECK, "IDCHECK"},
    {AlgorithmTypes::BLANKCHECK, "BLANKCHECK"},
    {AlgorithmTypes::ERASE, "ERASE"},
    {AlgorithmTypes::PROGRAM, "PROGRAM"},
    {AlgorithmTypes::PROTECT, "PROTECT"},
    {AlgorithmTypes::VERIFY, "VERIFY"},
    {AlgorithmTypes::READ, "READ"},
    {AlgorithmTypes::POWERUP, "POWERUP"},
    {AlgorithmTypes::POWERDOWN, "POWERDOWN"},
    {AlgorithmTypes::SECURE, "SECURE"},
    {AlgorithmTypes::PROG_VERIFY_PRE_SEC, "PROG_VERIFY_PRE_SEC"},
    {AlgorithmTypes::PROG_VERIFY_POST_SEC, "PROG_VERIFY_POST_SEC"},
    {AlgorithmTypes::STAND_ALONE_VERIFY, "STAND_ALONE_VERIFY"},
    {AlgorithmTypes::READ_VERIFY, "READ_VERIFY"},
    {AlgorithmTypes::VERIFY_SEC_PROT, "VERIFY_SEC_PROT"},
    {AlgorithmTypes::ALG_FEATURE_QUERY, "ALG_FEATURE_QUERY"},
    {AlgorithmTypes::READ_SEC_PROT, "READ_SEC_PROT"},
    {AlgorithmTypes::VERIFY_OTP, "VERIFY_OTP"},
    {AlgorithmTypes::PROGRAM_OTP, "PROGRAM_OTP"},
    {AlgorithmTypes::PROTECT_OTP, "PROTECT_OTP"},
    {AlgorithmTypes::BLANKCHECK_OTP, "BLANKCHECK_OTP"},
    {AlgorithmTypes::READ_OTP, "READ_OTP"},
    {AlgorithmTypes::DEV_OP_NONE, "DEV_OP_NONE"},
};
constexpr NamedValue SktStatStrings[] = {
    {SKT_DISABLE, "SKT_DISABLE"},
    {SKT_ENABLE, "SKT_ENABLE"},
    {SKT_UNUSABLE, "SKT_UNUSABLE"},
    {SKT_DEV_OP_DISABLE, "SKT_DEV_OP_DISABLE"},
    {SKT_IN_FREEZE_MODE, "SKT_IN_FREEZE_MODE"},
    {SKT_QUERY, "SKT_QUERY"},
    {SKT_EMPTY_DISABLE, "SKT_EMPTY_DISABLE"},
};

template <size_t N>
const char* NameOf(const NamedValue (&table)[N], uint32_t value)
{
    for (const NamedValue& e : table)
        if (e.value == value) return e.name;
    return "UNKNOWN";
}

// "41 42 " for the bytes 41h 42h: two upper-case hex digits and a blank per byte.
void HexGroups(char* out, size_t size, const uint8_t* bytes, uint32_t n)
{
    size_t len = 0;
    out[0] = '\0';
    for (uint32_t k = 0; k < n && len + 3 < size; ++k, len += 3) std::snprintf(out + len, size - len, "%02X ", bytes[k]);
}

void DebugAndLog(const char* text)
{
    dbgprintf("%s\n", text);
    ::Post2EvtLog(text);
}

bool AsciiAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Time and records

void GetTime(TimePair& t)
{
    TIME now;
    rtc_get_time(&now);
    t.seconds = now.tv_sec;
    t.microseconds = now.tv_usec;
}

float GetElapsedTime(TimePair& start)
{
    TimePair now;
    GetTime(now);
    const double s = double(uint32_t(now.seconds - start.seconds)) + double(now.microseconds) / 1000000.0 -
                     double(start.microseconds) / 1000000.0;
    return float(s);
}

DeviceRecord::DeviceRecord(uint16_t socket, uint32_t capacity)
{
    rec_type = 1;
    socket_num = socket;
    len_p = new uint32_t(capacity);
    text_p = new char[capacity]();
}

DeviceRecord::~DeviceRecord()
{
    delete len_p;
    delete[] text_p;
}

bool IsProgrammingSerialnumber(FlashProgAPI* host, ImagePageInfo& win, int* index)
{
    const uint16_t mask = ::ActiveDUTMaskGet() & 0xF;
    if (mask == 0 || (mask & (mask - 1)) != 0) return false;
    if (!host->SectorEnableGet(1, secsi_sector_start)) return false;
    if (secsi_sector_start < win.sector_num ||
        uint64_t(secsi_sector_start) >= uint64_t(win.sector_num) + win.num_sectors)
        return false;
    int i = 0;
    while (!(mask & (1u << i))) ++i;
    *index = i;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Construction

StdNand_Logger::StdNand_Logger(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects, StdNandParamsPins* params,
                               NAND_OTP_Info* otp, uint32_t dieDevStart, uint32_t dieImgStart, uint32_t dieDevEnd,
                               uint32_t dieImgEnd, uint32_t devAvailBytes, bool use8BitMark)
    : StdNand_MT29FOTP(parms, pins, sects, params, otp, dieDevStart, dieImgStart, dieDevEnd, dieImgEnd,
                       devAvailBytes, use8BitMark)
{
    m_SerNum_img_page_info = ImagePageInfo{};
    m_SerNum_img_page_info.offset2_hi = 0xFFFFFFFFu;
    m_SerNum_img_page_info.offset2_lo = 0xFFFFFFFFu;
    m_DevRecordLen = kRecordCapacity;
    for (int i = int(kSockets) - 1; i >= 0; --i)
        m_DevRecord_p[i] = new DeviceRecord(uint16_t(4 - i), m_DevRecordLen);
}

StdNand_Logger* StdNand_Logger::CreateObj(DEVPARMS* parms, DEVPINS* pins, DEVSECTORS* sects,
                                          StdNandParamsPins* params, NAND_OTP_Info* otp, uint32_t dieDevStart,
                                          uint32_t dieImgStart, uint32_t dieDevEnd, uint32_t dieImgEnd,
                                          uint32_t devAvailBytes, bool use8BitMark)
{
    auto* p = new (PoolTag{}) StdNand_Logger(parms, pins, sects, params, otp, dieDevStart, dieImgStart, dieDevEnd,
                                             dieImgEnd, devAvailBytes, use8BitMark);
    if (p != nullptr && p->m_bCtorRefused) {
        PLAlgorithm::AlgorithmDestruct(p);
        return nullptr;
    }
    return p;
}

StdNand_Logger::~StdNand_Logger() noexcept(false)
{
    for (auto& r : m_DevRecord_p) {
        delete r;
        r = nullptr;
    }
    BuffersRelease();
}

void StdNand_Logger::BuffersRelease()
{
    delete[] m_ChipIDPage_p;
    m_ChipIDPage_p = nullptr;
    for (auto& b : m_DataFromChipAfterProg) {
        delete[] b;
        b = nullptr;
    }
}

const ChipIDState& StdNand_Logger::ChipIDStateGet(uint32_t dut)
{
    return ChipID_Data[dut < kSockets ? dut : 0];
}
uint32_t StdNand_Logger::ChipIDSectorGet()
{
    return secsi_sector_start;
}
const char* StdNand_Logger::RawChipPartNumberGet()
{
    return RawChipPartNumber;
}

ImagePageInfo StdNand_Logger::ChipIDWindow()
{
    ImagePageInfo w{};
    w.beg_data_p = m_ChipIDPage_p;
    w.end_data_p = m_ChipIDPage_p + (OtpPageBytes() - 1);
    uint64_t first = 0, size = 0;
    if (SectorRange(secsi_sector_start, first, size)) {
        w.offset_lo = uint32_t(first);
        w.offset_hi = uint32_t(first >> 32);
    }
    w.sector_num = secsi_sector_start;
    w.num_sectors = 1;
    w.kind = 0;
    w.offset2_hi = 0xFFFFFFFFu;
    w.offset2_lo = 0xFFFFFFFFu;
    return w;
}

// ---------------------------------------------------------------------------------------------
// Initialize

void StdNand_Logger::Initialize()
{
    dbgprintf("StdNand_Logger: Initialize\n");
    StdNand::Initialize();
    FlashProgAPI* h = Host();
    if (h == nullptr) return;
    FmtEvt("Alg Build %s %s", __DATE__, __TIME__);

    uint32_t v = 0;
    m_bChipIDProgramming = Option(kOptChipIDProgramming, v) && v != 0;
    if (!m_bChipIDProgramming) return;

    if (!Option(kOptChipIDSector, v)) ExcErrorMsg(552, __LINE__, kLogFile, "Missing SF: ChipID-Sector");
    secsi_sector_start = v;
    FmtEvt("ChipID sector: #%d", int(secsi_sector_start));
    // The ChipID is read and written with the OTP operations: its sector must be one of theirs,
    // and hold the 32 ChipID bytes.
    bool otpSector = false;
    if (m_OtpInfo_p != nullptr && m_OtpInfo_p->sectors != nullptr)
        for (uint32_t k = 0; k < m_OtpInfo_p->num_pages && !otpSector; ++k)
            otpSector = m_OtpInfo_p->sectors[k].sector == secsi_sector_start;
    char text[160];
    if (!otpSector) {
        std::snprintf(text, sizeof text, "ChipID-Sector %u is not an OTP sector", unsigned(secsi_sector_start));
        ExcErrorMsg(552, __LINE__, kLogFile, text);
    }

    const char* part = h->JobStringGet(2);
    if (part == nullptr || std::strlen(part) >= kPartNumberSize)
        ExcErrorMsg(552, __LINE__, kLogFile, "Invalid JOB_DESCRIPTION");
    std::memset(RawChipPartNumber, 0, sizeof RawChipPartNumber);
    std::memcpy(RawChipPartNumber, part, std::strlen(part));

    char line[24 + 3 * kPartNumberSize + 4 + kPartNumberSize];
    int len = std::snprintf(line, sizeof line, "Using RawChipPartNumber ");
    for (const char* c = RawChipPartNumber; *c != '\0'; ++c)
        len += std::snprintf(line + len, sizeof line - size_t(len), "%02X ", unsigned(uint8_t(*c)));
    std::snprintf(line + len, sizeof line - size_t(len), " \"%s\"", RawChipPartNumber);
    ::Post2EvtLog(line);

    uint32_t units = 0;
    (void)OtpPageLocate(nullptr, secsi_sector_start, units, kLogFile);
    m_otp_pagesize = units;
    if (OtpPageBytes() < kChipIDBytes) {
        std::snprintf(text, sizeof text, "ChipID sector %u holds fewer than %u bytes", unsigned(secsi_sector_start),
                      unsigned(kChipIDBytes));
        ExcErrorMsg(552, __LINE__, kLogFile, text);
    }
    BuffersRelease();
    m_ChipIDPage_p = new (std::nothrow) uint8_t[OtpPageBytes()]();
    if (m_ChipIDPage_p == nullptr) ExcErrorMsg(32, __LINE__, kLogFile, "assert failed: m_ChipIDPage_p!=NULL");
    for (auto& b : m_DataFromChipAfterProg) {
        b = new (std::nothrow) uint8_t[OtpPageBytes()]();
        if (b == nullptr) ExcErrorMsg(32, __LINE__, kLogFile, "assert failed: m_DataFromChipAfterProg[i]!=NULL");
    }
}

// ---------------------------------------------------------------------------------------------
// Power-up: classify every active socket's ChipID

void StdNand_Logger::PowerUp()
{
    m_EraseTime = m_BlankcheckTime = m_ProgramTime = m_VerifyTime = 0;
    theLM_Phapi.SocketFailStatusClear();
    StdNand::PowerUp();

    std::memset(ChipID_Data, 0, sizeof ChipID_Data);
    for (uint32_t i = 0; i < kSockets; ++i) {
        if (m_DevRecord_p[i] != nullptr) std::memset(m_DevRecord_p[i]->text_p, 0, m_DevRecordLen);
        if (m_DataFromChipAfterProg[i] != nullptr) std::memset(m_DataFromChipAfterProg[i], 0, OtpPageBytes());
    }
    if (m_ChipIDPage_p != nullptr) std::memset(m_ChipIDPage_p, 0, OtpPageBytes());
    if (!m_bChipIDProgramming) return;

    uint16_t mask = ::ActiveDUTMaskGet();
    Host()->SectorEnableSet(1, secsi_sector_start, true);
    const uint32_t bytes = OtpPageBytes();
    for (uint32_t i = 0; i < kSockets; ++i) {
        if (!(mask & (1u << i))) continue;
        ChipIDState& st = ChipID_Data[i];
        const int skt = int(4 - i);
        theLM_Phapi.SetSingleSktMode(uint16_t(i + 1));
        std::memset(m_ChipIDPage_p, 0, bytes);
        ImagePageInfo w = ChipIDWindow();
        if (ReadOTP(w, true) != 0) {
            st.read_ok = 0;
        } else {
            st.read_ok = 1;
            uint32_t j = 0;
            while (j < bytes - kChipIDBytes && m_ChipIDPage_p[j] == 0xFF) ++j;
            std::memcpy(st.chipid_read, m_ChipIDPage_p + j, kChipIDBytes);
        }
        char hex[3 * kChipIDBytes + 1];
        HexGroups(hex, sizeof hex, st.chipid_read, kChipIDBytes);
        dbgprintf("ChipID read from Skt%d: %s\n", skt, hex);

        bool blank = true;
        for (uint32_t k = 0; k < kChipIDBytes; ++k) blank = blank && st.chipid_read[k] == 0xFF;
        st.blank = blank ? 1 : 0;
        char text[64];
        if (blank) {
            std::snprintf(text, sizeof text, "Found blank ChipID on Skt%d \n", skt);
            dbgprintf("%s\n", text);
            continue;
        }
        st.valid = std::strstr(reinterpret_cast<const char*>(st.chipid_read), RawChipPartNumber) != nullptr ? 1 : 0;
        if (st.valid) {
            std::snprintf(text, sizeof text, "Found valid ChipID on Skt%d \n", skt);
            DebugAndLog(text);
        } else {
            std::snprintf(text, sizeof text, "Found invalid ChipID on Skt%d \n", skt);
            DebugAndLog(text);
            MisCompare(AlgorithmTypes::READ_OTP, uint8_t(1u << i), 0, 0);
            mask = uint16_t(mask & ~(1u << i));
        }
    }
    theLM_Phapi.SetGangSktMode(mask);
}

// ---------------------------------------------------------------------------------------------
// Timed operations and the ChipID path

int StdNand_Logger::BlankCheck()
{
    bool disabled = false;
    if (m_bChipIDProgramming) {
        bool anyValid = false;
        for (const ChipIDState& st : ChipID_Data) anyValid = anyValid || st.valid == 1;
        if (anyValid) {
            dbgprintf("Disable Blankcheck on sector %d\n", int(secsi_sector_start));
            Host()->SectorEnableSet(1, secsi_sector_start, false);
            m_bForceOTPBlankCheck = false;
            disabled = true;
        }
    }
    for (uint32_t i = 0; i < kSockets; ++i) {
        AlgorithmTypes::DEV_OP_E op;
        uint64_t address;
        theLM_Phapi.SocketFailStatusGet(int(i), op, address);
        if (op == AlgorithmTypes::BLANKCHECK)
            theLM_Phapi.SocketFailStatusSet(AlgorithmTypes::DEV_OP_NONE, uint8_t(1u << i), 0);
    }
    TimePair t0;
    GetTime(t0);
    const int r = StdNand::BlankCheck();
    if (disabled) {
        dbgprintf("Enable Blankcheck on sector %d\n", int(secsi_sector_start));
        Host()->SectorEnableSet(1, secsi_sector_start, true);
    }
    m_BlankcheckTime = GetElapsedTime(t0);
    return r;
}

int StdNand_Logger::Erase()
{
    TimePair t0;
    GetTime(t0);
    const int r = StdNand::Erase();
    m_EraseTime = GetElapsedTime(t0);
    return r;
}

int StdNand_Logger::Program(ImagePageInfo& w)
{
    int i = 0;
    if (m_bChipIDProgramming && IsProgrammingSerialnumber(Host(), w, &i)) {
        const int skt = 4 - i;
        ChipIDState& st = ChipID_Data[i];
        dbgprintf("Programming SecSi sector Skt%d (Sector# %d)\n", skt, int(w.sector_num));
        if (st.read_ok == 0) ExcErrorMsg(552, __LINE__, kLogFile, nullptr);
        char text[3 * kChipIDBytes + 64];
        if (st.valid) {
            std::snprintf(text, sizeof text, "Skt%d: Skipping Program of SecSi Sector due to pre-programmed ChipID",
                          skt);
            DebugAndLog(text);
            return 0;
        }
        if (!st.blank) {
            std::snprintf(text, sizeof text, "Skt%d has invalid pre-programmed ChipID and will be rejected", skt);
            DebugAndLog(text);
            MisCompare(AlgorithmTypes::PROGRAM, uint8_t(1u << i), 0, 0);
            return 6;
        }
        const bool hasData = w.beg_data_p != nullptr && w.end_data_p != nullptr && w.end_data_p >= w.beg_data_p;
        const uint64_t len = hasData ? uint64_t(w.end_data_p - w.beg_data_p) + 1 : 0;
        if (len > OtpPageBytes()) ExcErrorMsg(32, __LINE__, kLogFile, "assert failed: img_page_sz <= m_otp_pagesize");
        if (w.num_sectors != 1) ExcErrorMsg(32, __LINE__, kLogFile, "assert failed: img_page_info.num_sectors == 1");
        if (len < kChipIDBytes) {
            std::snprintf(text, sizeof text, "ChipID window of %u bytes is shorter than the %u ChipID bytes",
                          unsigned(len), unsigned(kChipIDBytes));
            ExcErrorMsg(32, __LINE__, kLogFile, text);
        }

        // The page comes from the scheme: the window's own, or a ChipID page the scheme builds
        // from it (at least the window's length).
        BadBlockMgr::DATA_MODE_E mode = BadBlockMgr::DATA_MODE_ALL_DUTS;
        uint8_t* data[4] = {nullptr, nullptr, nullptr, nullptr};
        m_bb_mgr_p->OtpPageDataGet(w.sector_num, 0, mode, data, w);
        uint8_t* page = mode == BadBlockMgr::DATA_MODE_ALL_DUTS ? data[0] : data[i];
        if (page == nullptr) ExcErrorMsg(32, __LINE__, kLogFile, "assert failed: data[i]!=NULL");

        // The ChipID bytes as the power-down check finds them in the page: from its first byte
        // that is not 0xFF (the scheme may place them behind a metadata area).
        uint64_t j = 0;
        while (j < len - kChipIDBytes && page[j] == 0xFF) ++j;
        std::memcpy(st.chipid_prog, page + j, kChipIDBytes);
        int n = std::snprintf(text, sizeof text, "Skt%d: ChipID programmed: ", skt);
        HexGroups(text + n, sizeof text - size_t(n), st.chipid_prog, kChipIDBytes);
        DebugAndLog(text);

        m_SerNum_img_page_info = w;
        m_SerNum_img_page_info.beg_data_p = page;
        m_SerNum_img_page_info.end_data_p = page + (len - 1);
        if (ResetDevice() != 0) return 6;
        return ProgramOTP(m_SerNum_img_page_info);
    }
    TimePair t0;
    GetTime(t0);
    const int r = StdNand::Program(w);
    m_ProgramTime += GetElapsedTime(t0);
    return r;
}

int StdNand_Logger::Verify(ImagePageInfo& w)
{
    int i = 0;
    if (m_bChipIDProgramming && IsProgrammingSerialnumber(Host(), w, &i)) {
        if (ChipID_Data[i].valid) {
            dbgprintf("Skipping Verify of SecSi Sector due to pre-programmed ChipID\n");
            return 0;
        }
        const bool hasData = w.beg_data_p != nullptr && w.end_data_p != nullptr && w.end_data_p >= w.beg_data_p;
        const uint64_t len = hasData ? uint64_t(w.end_data_p - w.beg_data_p) + 1 : 0;
        if (len > OtpPageBytes()) ExcErrorMsg(32, __LINE__, kLogFile, "assert failed: img_page_sz <= m_otp_pagesize");
        if (w.num_sectors != 1) ExcErrorMsg(32, __LINE__, kLogFile, "assert failed: img_page_info.num_sectors == 1");
        if (m_SerNum_img_page_info.sector_num != w.sector_num)
            ExcErrorMsg(32, __LINE__, kLogFile,
                        "assert failed: m_SerNum_img_page_info.sector_num == img_page_info.sector_num");
        if (m_SerNum_img_page_info.num_sectors != w.num_sectors)
            ExcErrorMsg(32, __LINE__, kLogFile,
                        "assert failed: m_SerNum_img_page_info.num_sectors == img_page_info.num_sectors");
        if (ResetDevice() != 0) return 11;
        return VerifyOTP(m_SerNum_img_page_info);
    }
    TimePair t0;
    GetTime(t0);
    const int r = StdNand::Verify(w);
    m_VerifyTime += GetElapsedTime(t0);
    return r;
}

// ---------------------------------------------------------------------------------------------
// Power-down: the second ChipID check and the device records

void StdNand_Logger::VerifyChipID()
{
    if (!m_bChipIDProgramming) return;
    uint16_t mask = ::ActiveDUTMaskGet();
    const uint32_t bytes = OtpPageBytes();
    for (uint32_t i = 0; i < kSockets; ++i) {
        std::memset(m_DataFromChipAfterProg[i], 0, bytes);
        std::memset(m_ChipIDPage_p, 0, bytes);
        if (!(mask & (1u << i))) continue;
        const int skt = int(4 - i);
        theLM_Phapi.SetSingleSktMode(uint16_t(i + 1));
        (void)ResetDevice();
        ImagePageInfo w = ChipIDWindow();
        if (ReadOTP(w, true) != 0) ExcErrorMsg(552, __LINE__, kLogFile, "ReadOTP failed");
        std::memcpy(m_DataFromChipAfterProg[i], m_ChipIDPage_p, bytes);

        const uint8_t* page = m_DataFromChipAfterProg[i];
        uint32_t j = 0;
        while (j < bytes - kChipIDBytes && page[j] == 0xFF) ++j;
        if (j == bytes - kChipIDBytes) {
            FmtEvt("Secondary Verification of ChipID failed on Skt%d (no data)\n", skt);
        } else {
            const ChipIDState& st = ChipID_Data[i];
            const uint8_t* expect = st.valid == 1 ? st.chipid_read : st.chipid_prog;
            if (std::memcmp(page + j, expect, kChipIDBytes) == 0) continue;
            FmtEvt("Secondary Verification of ChipID failed on Skt%d (wrong data)\n", skt);
        }
        MisCompare(AlgorithmTypes::VERIFY_OTP, uint8_t(1u << i), 0, 0);
        mask = uint16_t(mask & ~(1u << i));
    }
    theLM_Phapi.SetGangSktMode(mask);
}

void StdNand_Logger::PowerDown()
{
    VerifyChipID();
    StdNand::PowerDown();
    if (!m_bChipIDProgramming) return;
    for (int i = int(kSockets) - 1; i >= 0; --i) {
        RecordBuild(uint32_t(i));
        Host()->DevRecordPost(m_DevRecord_p[i]);
    }
}

void StdNand_Logger::RecordAppend(uint32_t dut, const char* fmt, ...)
{
    char* text = m_DevRecord_p[dut]->text_p;
    const size_t cap = m_DevRecordLen;
    const size_t len = strnlen(text, cap);
    if (len + 1 >= cap) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text + len, cap - len, fmt, ap);
    va_end(ap);
}

void StdNand_Logger::RecordAppendHex(uint32_t dut, const uint8_t* bytes, uint32_t n)
{
    for (uint32_t k = 0; k < n; ++k) RecordAppend(dut, "%02X ", bytes[k]);
}

void StdNand_Logger::RecordAppendTime(uint32_t dut, const char* name, float seconds)
{
    // Whole seconds, then the hundredths cut (not rounded): 12.345 s prints 12.34.
    const double t = seconds > 0 ? double(seconds) : 0.0;
    const long long whole = static_cast<long long>(t);
    const long long hundredths = static_cast<long long>(t * 100.0) % 100;
    RecordAppend(dut, "%s=%lld.%02lld\n", name, whole, hundredths);
}

void StdNand_Logger::RecordBuild(uint32_t i)
{
    FlashProgAPI* h = Host();
    const int skt = int(4 - i);
    const ChipIDState& st = ChipID_Data[i];

    RecordAppend(i, "Socket=%d\n", skt);
    RecordAppend(i, "SktStatus=%s\n", NameOf(SktStatStrings, uint32_t(h->SocketStatusGet(skt))));
    const char* algId = h->JobStringGet(17);
    if (algId == nullptr || algId[0] == '\0') ExcErrorMsg(553, __LINE__, kLogFile, "JobStringGet failed");
    RecordAppend(i, "AlgorithmID=%s\n", algId);

    const uint8_t* id = (st.valid || !st.blank) ? st.chipid_read : st.chipid_prog;
    RecordAppend(i, "ChipID-Raw=");
    RecordAppendHex(i, id, kChipIDBytes);
    RecordAppend(i, "\n");
    char chipId[kChipIDBytes + 1] = {};
    for (uint32_t k = 0; k < kChipIDBytes; ++k) chipId[k] = id[k] == 0xFF ? '\0' : char(id[k]);
    bool printable = chipId[0] != '\0';
    for (const char* c = chipId; *c != '\0' && printable; ++c) printable = AsciiAlnum(*c);
    RecordAppend(i, "ChipID=%s\n", printable ? chipId : "Invalid ChipID");

    RecordAppendTime(i, "EraseTime", m_EraseTime);
    RecordAppendTime(i, "BlankcheckTime", m_BlankcheckTime);
    RecordAppendTime(i, "ProgramTime", m_ProgramTime);
    RecordAppendTime(i, "VerifyTime", m_VerifyTime);

    AlgorithmTypes::DEV_OP_E op;
    uint64_t address;
    theLM_Phapi.SocketFailStatusGet(int(i), op, address);
    if (op == AlgorithmTypes::DEV_OP_NONE)
        RecordAppend(i, "DeviceError=None\n");
    else
        RecordAppend(i, "DeviceError=%s 0x%08X%08X\n", NameOf(DevopStrings, uint32_t(op)), unsigned(address >> 32),
                     unsigned(address & 0xFFFFFFFFu));

    uint32_t* table = nullptr;
    const uint32_t n = m_bb_mgr_p->GetBadBlockTable(i, &table);
    if (table == nullptr) ExcErrorMsg(32, __LINE__, kLogFile, "assert failed: bbTable_p!=NULL");
    RecordAppend(i, "BadBlockCount=%3d\n", int(n));
    RecordAppend(i, "BadBlockList=");
    for (uint32_t k = 0; k < n; ++k) {
        if (strnlen(m_DevRecord_p[i]->text_p, m_DevRecordLen) >= m_DevRecordLen - 10) break;
        RecordAppend(i, "%5d,", int(table[k]));
    }
    RecordAppend(i, "\n");

    RecordAppend(i, "ChipID-Raw_Dump=");
    const uint32_t dump = OtpPageBytes() < kDumpBytes ? OtpPageBytes() : kDumpBytes;
    if (m_DataFromChipAfterProg[i] != nullptr) RecordAppendHex(i, m_DataFromChipAfterProg[i], dump);
    RecordAppend(i, "\n");
}
