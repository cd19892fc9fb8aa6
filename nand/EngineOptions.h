// The job options the engine and the scheme framework read for every scheme, as a host shows them
// to its user: what absence gives and the values the engine takes. Option names with a number in
// them are given as their pattern ("%d" for the number).
#pragma once

namespace engine_options {

struct EngineOption {
    const char* name;
    const char* absent;    // what the engine does when the job leaves the option out
    const char* accepted;  // the values the engine takes, and what the others do
    unsigned numbered = 0;  // names with a number: the numbers 1 to this
};

inline constexpr EngineOption kEngineOptions[] = {
    {"Debug Messages in Eventlog", "0 (off)", "0 off, any other value on"},
    {"Error bits allowed per sector", "0 (no per-sector bit-error check)",
     "0-255 (the low byte); not 0 needs the FPGA's bit-error record area, otherwise the job stops with 553"},
    {"sector structure for error bits", "0 (528 bytes, main area then spare area)",
     "0, or 1 (512 main-area bytes + 16 spare bytes); read with \"Error bits allowed per sector\""},
    {"BB: max allowed", "the device table's maximum of bad blocks", "0-2047; larger values are ignored"},
    {"BB: mark position", "spare byte 0", "0-63 (spare byte); larger values are ignored"},
    {"BB: mark mask", "the data compare mask", "not used on this 8-bit device"},
    {"Check BB Marker In DataFile", "1 (image pages that read as bad-block marks stop the program)",
     "0 off, any other value on"},
    {"Error bits allowed in one page", "0 (none)", "0-14 (to 254 with FPGA F116 or F117); larger values stop the job with 553"},
    {"Force OTP Blank Check", "0 (off)", "0 off, any other value on"},
    {"Fill00 to Initial BB", "0 (off)", "0 off, any other value on (program jobs only, else 553)"},
    {"Verify After Programming", "0 (off)", "0 or 1; other values stop the job with 553"},
    {"Verify Level", "100", "10, 25, 50 or 100; other values stop the job with 553"},
    {"Skip Free Pages", "0 (off)", "0 off, any other value on (streaming is then off)"},
    {"Skip Last Free Space", "0 (off)", "0 off, any other value on (streaming is then off)"},
    {"bad block detection", "0 (the factory marks)", "0, or any other value: the scheme's own mark style"},
    {"forcely close safety ID check", "0 (the check runs)", "0, or any other value: closed (not recommended)"},
    {"Hardware ECC", "0 (off)", "1 on; any other value off"},
    {"Disable Quorvex", "0 (streaming allowed)", "0, or any other value: no streaming"},
    {"extra ID: check extra IDs", "0 (none)", "1-10 extra ID words; other values: none"},
    {"extra ID: %dth ID value", "0xFFFF", "read for 1 to \"extra ID: check extra IDs\"", 10},
    {"ChipID-Programming", "0 (off)", "0 off, any other value on"},
    {"ChipID-Sector", "required with \"ChipID-Programming\" on", "one of the OTP sectors"},
    {"MT29FCMD", "0 (OTP mode by command)", "0, or any other value: OTP mode by feature commands"},
    {"Bad Block Flag Type", "0 (00h marks)", "0, or any other value: the mark value is \"Special BB flag\""},
    {"Special BB flag", "required with \"Bad Block Flag Type\" on", "the mark value"},
    {"Fill bad block with zero", "0 (off)", "1 fills the factory bad blocks with 00h; other values off"},
    {"Required good block area: Start block", "0", "start + number of blocks at most 2048"},
    {"Required good block area: Number of blocks", "0 (no area)", "start + number of blocks at most 2048"},
    {"Spare area", "not set (spare areas are programmed)", "the spare-area setting"},
};

}  // namespace engine_options
