// Device records and the host's image window, shared by the host boundary and the engine.
#pragma once
#include <cstdint>

// Device parameter record (84 bytes on the target).
struct DEVPARMS {
    uint32_t reserved0;
    uint32_t adapter;           // socket-adapter number
    uint16_t reserved8;
    uint16_t man_id;            // manufacturer ID expected
    uint16_t dev_id;            // device ID expected (per die)
    uint8_t bus_width;          // data bus width in bits
    uint8_t reserved15;
    uint32_t image_size;        // image bytes
    uint32_t num_sectors;       // blocks + OTP pages
    uint16_t num_pins;
    uint16_t supply1;
    uint16_t supply2;
    uint16_t supply3;
    uint32_t reserved32;
    uint32_t erase_timeout;     // status polls after an erase
    uint32_t prog_timeout;      // status polls after a page program
    uint32_t reserved44;
    uint32_t bb_mark;           // bit 15: bits 0-14 give the mark position
    uint32_t flags1;
    uint32_t flags2;
    uint32_t flags3;
    uint8_t reserved64[20];
};
static_assert(sizeof(DEVPARMS) == 84);

struct DEVPIN {
    uint32_t pin;
    uint32_t function;
};
using DEVPINS = DEVPIN;  // the pin table is an array of entries

struct DEVSECTOR {
    uint32_t first;  // first image byte
    uint32_t last;   // last image byte
};
using DEVSECTORS = DEVSECTOR;  // the sector table is an array of entries

struct DEVSECTORGROUPS;
struct DEVPARMS_64;

// Engine record of the NAND geometry and pins.
struct StdNandParamsPins {
    uint32_t dev_blocks;
    uint32_t img_blocks;
    uint32_t pages_per_block;
    uint32_t max_bad_blocks;
    uint32_t main_bytes;
    uint32_t spare_bytes;
    uint32_t ale_style;
    uint32_t read_timeout;
    uint32_t reset_timeout;
    uint32_t pin_oe;
    uint32_t pin_we;
    uint32_t pin_ale;
    uint32_t pin_cle;
    uint32_t pin_ce;
    uint32_t pin_se;
    const char* bbm_option_name;  // null: "Bad block handling type"
    uint32_t sector_offset;
    uint8_t reserved18;
    uint8_t fpga_wait_states;
};

struct NAND_OTP_Sector {
    uint32_t sector;  // host sector number
    uint32_t block;
    uint32_t page;
    uint32_t column;
};

struct NAND_OTP_Info {
    uint32_t num_pages;
    uint32_t pre_cmd_len;
    uint8_t pre_cmds[8];
    uint32_t otp_flags;
    uint8_t read_confirm_cmd;
    uint8_t prog_confirm_cmd;
    uint8_t unused[14];
    const NAND_OTP_Sector* sectors;  // ended by an all-zero entry
};

// The host's window on the image.
struct ImagePageInfo {
    uint8_t* beg_data_p = nullptr;   // first byte of the window
    uint8_t* end_data_p = nullptr;   // last byte of the window
    uint32_t offset_lo = 0;          // image byte offset of the first byte, low 32 bits
    uint32_t sector_num = 0;         // first block
    uint32_t num_sectors = 0;        // number of blocks
    uint8_t flag_a = 0;
    uint8_t flag_b = 0;
    uint16_t flag_c = 0;
    uint16_t flag_d = 0;
    uint8_t flag_e = 0;
    uint32_t offset_hi = 0;          // image byte offset, high 32 bits
    uint32_t kind = 0;               // 4 = image held in mass storage and streamed
    uint32_t unused = 0;
    uint32_t offset2_hi = 0;         // second copy of the 64-bit offset
    uint32_t offset2_lo = 0;

    uint64_t Offset() const { return (uint64_t(offset_hi) << 32) | offset_lo; }
    void OffsetSet(uint64_t off)
    {
        offset_lo = uint32_t(off);
        offset_hi = uint32_t(off >> 32);
        offset2_lo = offset_lo;
        offset2_hi = offset_hi;
    }
};
