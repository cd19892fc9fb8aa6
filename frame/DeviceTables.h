// Compile-time tables of the one device this algorithm programs: MT29F2G08ABADAH4 (VFBGA63).
#pragma once
#include <array>
#include <cstdint>

#include "include/DevTypes.h"

namespace devtables {

// Fixes the device geometry from which the image layout follows. Blocks come first and the OTP
// pages directly behind them, one page per sector, so sectors 0 to 2047 are blocks and 2048 to
// 2077 are OTP pages. The derived constants also size the tables declared below.
constexpr uint32_t kBlocks = 2048;
constexpr uint32_t kPagesPerBlock = 64;
constexpr uint32_t kMainBytes = 2048;
constexpr uint32_t kSpareBytes = 64;
constexpr uint32_t kPageBytes = kMainBytes + kSpareBytes;       // 0x840
constexpr uint32_t kBlockBytes = kPageBytes * kPagesPerBlock;    // 0x21000
constexpr uint32_t kOtpPages = 30;
constexpr uint32_t kOtpImageBase = kBlocks * kBlockBytes;        // 0x10800000
constexpr uint32_t kNumSectors = kBlocks + kOtpPages;            // 2078
constexpr uint32_t kNumPins = 63;

extern DEVPARMS _parms;
extern std::array<DEVPIN, kNumPins> _pins;
extern std::array<DEVSECTOR, kNumSectors> _sects;
extern StdNandParamsPins alg_params;
extern std::array<NAND_OTP_Sector, kOtpPages + 1> samOTPSectors;
extern NAND_OTP_Info nandotp_info;

}  // namespace devtables
