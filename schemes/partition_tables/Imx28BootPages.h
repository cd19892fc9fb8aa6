// The i.MX28 boot pages: the BCH page layout of the controller (10 metadata bytes, then 512-byte
// data blocks each followed by 13 parity bytes; block 0's parity also covers the metadata), the
// check of the firmware configuration block (FCB) an image brings, and the discovered-bad-block
// table (DBBT) header and list pages and the ChipID page a scheme builds in that layout.
//
// The codes themselves (BCH parity, Checksum32, FCB parity bytes) are those of ecc/EccImx28Boot.h.
// Multi-byte fields are little-endian. The builders write bytes in logical order; a scheme on a
// 16-bit bus swaps the finished page.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"

namespace imx28_pages {

// ---- BCH page layout ----
constexpr uint32_t kMetaBytes = 10;
constexpr uint32_t kDataBytes = 512;
constexpr uint32_t kParityBytes = 13;
constexpr uint32_t kBlockStride = kDataBytes + kParityBytes;  // 525
// Bytes a page needs for its first data block and parity.
constexpr uint32_t kMinPageBytes = kMetaBytes + kBlockStride;  // 535

// Data blocks of a page of `pageBytes`: pageBytes / 512, as far as each block and its parity fit
// (4 on a 2112-byte page).
uint32_t BlocksInPage(uint32_t pageBytes);
// Writes the parity of every data block of the page (block j at 10 + 525 j, its parity right after).
void PageEncode(uint8_t* page, uint32_t pageBytes);
// The parity field of the page's last data block (null when the page holds none).
const uint8_t* LastParity(const uint8_t* page, uint32_t pageBytes);

// ---- fields ----
constexpr uint8_t kDbbtSig[4] = {0x44, 0x42, 0x42, 0x54};  // "DBBT"
constexpr uint32_t kDbbtSigAt = 14;
constexpr uint32_t kHeaderChecksumAt = 10;  // Checksum32 of bytes 14 to 521
constexpr uint32_t kHeaderCountAt = 22;     // N, the entries of the list page
constexpr uint32_t kHeaderPagesAt = 26;     // N / 512 + 1
constexpr uint32_t kListCountAt = 14;       // N again
constexpr uint32_t kListAt = 18;            // u32 block numbers
constexpr uint32_t kListPage = 4;           // the list page's page in a DBBT block (the header: 0)
// Entries that end before block 0's parity field.
constexpr uint32_t kListMax = (kMetaBytes + kDataBytes - kListAt) / 4;  // 126
constexpr uint32_t kChipIdBytes = 32;

// FCB: Checksum32 of bytes 16 to 523 at 12 to 15, and one parity byte per FCB byte (byte 524 + i
// protects byte 12 + i).
constexpr uint32_t kFcbAt = 12;
constexpr uint32_t kFcbBytes = 512;
constexpr uint32_t kFcbParityAt = kFcbAt + kFcbBytes;             // 524
constexpr uint32_t kFcbPageBytes = kFcbParityAt + kFcbBytes;      // 1036: bytes the check reads

bool HasDbbtSignature(const uint8_t* page);

// Where the lines of the builders go: the host's event log, at the scheme's debug level; raised
// errors name `file`.
struct Lines {
    FlashProgAPI* api;
    uint32_t debug;
    const char* file;
    void Post(const char* format, ...) const __attribute__((format(printf, 2, 3)));
};

// Checksum32 of `count` bytes from page[first] into out[0..3] (low byte first); above debug level 1
// posts "CheckSum32 : ...", above 2 also the covered bytes. The range must lie inside pageBytes.
uint32_t Checksum32(const Lines& lines, const uint8_t* page, uint32_t pageBytes, uint8_t out[4], uint32_t first,
                    uint32_t count);

// The FCB check of image block `block`, page `pageNo`: false when the stored checksum differs (no
// error: the FCB is not taken as one) or the page is too small to hold an FCB; true when it
// matches and every parity byte agrees. A parity byte that disagrees posts the pair and raises 552
// "FCB ECC error in Image!".
bool FcbCheck(const Lines& lines, const uint8_t* page, uint32_t pageBytes, uint32_t block, uint32_t pageNo);

// Known answer of the BCH encoder on a fixed block (0x01, then 511 zero bytes); a wrong answer
// raises 552 "DBBT->ECC Generation error!".
void EncoderSelfTest(const char* file);

// The DBBT header page: a copy of the image's DBBT page (552 "DBBT->ECC Signature error!" without
// "DBBT" at 14), N and the page count, Checksum32, the parity and the encoder's self-test. With
// `post` the page is posted once ("DBBT Page:%d Added CRC: ...").
void DbbtHeaderBuild(const Lines& lines, uint8_t* page, const uint8_t* imagePage, uint32_t pageBytes, uint32_t n,
                     bool post);

// The DBBT list page of the first n (at most kListMax) entries of a socket's list: built from zero
// bytes, 0xFF in bytes 1 to 9 and at `mainBytes` (the first spare byte), N and the blocks, parity.
void DbbtListBuild(uint8_t* page, uint32_t pageBytes, uint32_t mainBytes, const BadBlockMgr::BadBlkTable* list,
                   uint32_t n, const char* file);

// The ChipID page of image block `block`, page `pageNo`, in place: the 32 ChipID bytes (sig when its
// first two bytes are not both 0xFF, else the page's own first 32) moved to bytes 10 to 41, bytes 0
// to 9 0xFF, the parity. A page whose ChipID bytes are all 0xFF stays as it is (false).
bool ChipIdPageBuild(const Lines& lines, uint8_t* page, uint32_t pageBytes, const uint8_t sig[kChipIdBytes],
                     uint32_t block, uint32_t pageNo);

}  // namespace imx28_pages
