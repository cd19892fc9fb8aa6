// Test rig of the OTP pages, the MT29F2G08 OTP variant and the logging variant: one of those
// objects on the stand-in programmer with four model sockets, host sector selection, OTP
// windows and what the models saw.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "frame/DeviceTables.h"
#include "nand/StdNand_Logger.h"
#include "tests/nand/EngineRig.h"

namespace otptest {

namespace dt = devtables;
using sim::host::FailReport;
using sim::host::HostError;

constexpr uint32_t kPageBytes = dt::kPageBytes;
constexpr uint32_t kOtpPages = dt::kOtpPages;
constexpr uint32_t kFirstOtpSector = dt::kBlocks;  // host sector of OTP page 0

// The variants with the members the tests look at.
class GenericNand : public StdNand {
public:
    using StdNand::StdNand;
};
class MicronNand : public StdNand_MT29FOTP {
public:
    using StdNand_MT29FOTP::StdNand_MT29FOTP;
};
class LoggerNand : public StdNand_Logger {
public:
    using StdNand_Logger::StdNand_Logger;
};

// Page contents for OTP page j: a pattern that differs for every page and seed.
inline std::vector<uint8_t> OtpPattern(uint32_t j, uint32_t seed = 1)
{
    std::vector<uint8_t> v(kPageBytes);
    uint32_t x = (j + 7) * 2654435761u ^ seed * 0x9E3779B9u;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return v;
}

// The image's OTP part: 30 pages from image byte 0x10800000.
inline std::vector<uint8_t> OtpImage(uint32_t seed = 1)
{
    std::vector<uint8_t> img;
    for (uint32_t j = 0; j < kOtpPages; ++j) {
        auto p = OtpPattern(j, seed);
        img.insert(img.end(), p.begin(), p.end());
    }
    return img;
}

// A window over buf holding OTP sectors first .. first + count - 1.
inline ImagePageInfo OtpWindow(std::vector<uint8_t>& buf, uint32_t first, uint32_t count, size_t at = 0)
{
    ImagePageInfo w;
    w.beg_data_p = buf.data() + at;
    w.end_data_p = buf.data() + at + size_t(count) * kPageBytes - 1;
    w.OffsetSet(dt::kOtpImageBase + uint64_t(first - kFirstOtpSector) * kPageBytes);
    w.sector_num = first;
    w.num_sectors = count;
    return w;
}

class OtpRig : public nandtest::ProgrammerRig<StdNand> {
public:
    OtpRig() : ProgrammerRig(1) { otp = dt::nandotp_info; }
    // The object goes before the OTP record it was built with.
    ~OtpRig() override { Destroy(); }

    template <class T>
    T* Create()
    {
        T* p = new (PoolTag{})
            T(&parms, dt::_pins.data(), dt::_sects.data(), &params, &otp, 0, 0, 0, 0, 0, false);
        p->ProgApiPtrSet(&rig.host);
        alg = p;
        return p;
    }

    // Only these sectors take part in program, verify, read and blank check (kind 1); the main
    // array is left out so that blank checks stay short.
    void SelectOnly(std::initializer_list<uint32_t> sectors, int kind = 1)
    {
        for (uint32_t s = 0; s < dt::kNumSectors; ++s) host().SectorEnableSet(kind, s, false);
        for (uint32_t s : sectors) host().SectorEnableSet(kind, s, true);
    }
    void SelectAllOtp(int kind = 1)
    {
        for (uint32_t s = 0; s < dt::kNumSectors; ++s) host().SectorEnableSet(kind, s, s >= kFirstOtpSector);
    }
    // Only this socket takes part (the others are disabled in the host).
    void OnlySocket(int socket)
    {
        for (int n = 1; n <= 4; ++n)
            if (n != socket) host().SocketStatusSet(SKT_DISABLE, n);
    }

    std::vector<uint8_t> DevOtp(int dut, uint32_t page)
    {
        std::vector<uint8_t> v(kPageBytes);
        dev(dut).OtpPageRead(page, v.data());
        return v;
    }
    void TraceAll(bool on)
    {
        for (int d = 0; d < 4; ++d) {
            dev(d).TraceClear();
            dev(d).TraceEnable(on);
        }
    }
    uint64_t Commands(int dut, uint8_t c) { return dev(dut).Counters().byCommand[c]; }

    NAND_OTP_Info otp{};
};

}  // namespace otptest
