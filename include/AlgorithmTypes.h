// Enumerations shared by the host boundary, the engine and the schemes.
#pragma once
#include <cstdint>

namespace AlgorithmTypes {

// Gives the host side and the engine one set of numbers for algorithm kinds, device operations,
// socket states and pins. AlgorithmDestruct chooses how to free an object from the kind, which it
// finds in the low 16 bits of the type word.
enum ALGO_TYPE_E : uint32_t {
    ALGO_PLAIN = 1,
    ALGO_FLASH = 2,
    ALGO_KIND3 = 3,
    ALGO_KIND4 = 4,
    ALGO_NAND = 5,
    ALGO_KIND6 = 6,
    ALGO_KIND7 = 7,
    ALGO_KIND8 = 8,
    ALGO_KIND9 = 9,
};

enum DEV_OP_E : uint32_t {
    IDCHECK = 0,
    BLANKCHECK = 1,
    ERASE = 2,
    PROGRAM = 3,
    PROTECT = 4,
    VERIFY = 5,
    READ = 6,
    POWERUP = 7,
    POWERDOWN = 8,
    SECURE = 9,
    PROG_VERIFY_PRE_SEC = 10,
    PROG_VERIFY_POST_SEC = 11,
    STAND_ALONE_VERIFY = 12,
    READ_VERIFY = 13,
    VERIFY_SEC_PROT = 14,
    ALG_FEATURE_QUERY = 15,
    READ_SEC_PROT = 16,
    VERIFY_OTP = 17,
    PROGRAM_OTP = 18,
    PROTECT_OTP = 19,
    BLANKCHECK_OTP = 20,
    READ_OTP = 21,
    // Value 22 has no name here, so the operation numbers are not an unbroken run up to this one.
    DEV_OP_NONE = 23,
};

enum ALG_SUPPORT_QUERY_E : uint32_t {
    ALG_SUPPORT_BASIC = 0,
    ALG_SUPPORT_QV_STREAMING = 2,
};

enum OSC_FREQ_E : uint32_t {
    OSC_FREQ_DEFAULT = 0,
};

}  // namespace AlgorithmTypes

enum PROG_API_TYPE_E : uint32_t {
    PROG_API_PLAIN = 1,
    // PLAlgorithm::ProgApiPtrSet registers the host with LM_Phapi for this type and not for the
    // plain one.
    PROG_API_FLASH = 2,
};

// Socket states as the host keeps them.
enum SKT_STATUS_E : uint32_t {
    SKT_DISABLE = 0,
    SKT_ENABLE = 1,
    SKT_UNUSABLE = 2,
    SKT_DEV_OP_DISABLE = 3,
    SKT_IN_FREEZE_MODE = 4,
    SKT_QUERY = 5,
    SKT_EMPTY_DISABLE = 6,
};

// Programmer pin identifiers. 0xA0-0xBF are the address/control lines ADX0-ADX31.
enum PIN_NAME_E : uint32_t {
    PIN_CE = 8,
    PIN_10 = 10,
    PIN_12 = 12,
    PIN_15 = 15,
    PIN_NC = 31,
    PIN_ADX0 = 0xA0,
    PIN_CLE = 0xA4,
    PIN_ALE = 0xA5,
    PIN_OE = 0xA6,
    PIN_WE = 0xA7,
    PIN_SE = 0xA9,
    PIN_ADX31 = 0xBF,
    PIN_179 = 179,
};

enum PIN_LEVEL_E : uint32_t {
    PIN_LOW = 0,
    PIN_HIGH = 1,
};
