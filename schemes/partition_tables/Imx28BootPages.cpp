// The i.MX28 boot pages in the controller's BCH layout.
#include "schemes/partition_tables/Imx28BootPages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/EccImx28Boot.h"

namespace imx28_pages {

namespace {
// The encoder's known answer: 0x01 followed by 511 zero bytes.
constexpr uint8_t kSelfTestParity[kParityBytes] = {0x19, 0x9F, 0x9D, 0xB0, 0xD8, 0x5A, 0xEA,
                                                   0xC5, 0x3B, 0xA3, 0xE8, 0x6D, 0xF7};
constexpr uint32_t kHeaderChecked = 508;  // bytes 14 to 521
constexpr uint32_t kFcbChecked = 508;     // bytes 16 to 523
// Starts right after the four stored checksum bytes, so the sum does not cover itself; 16 + 508 =
// 524, where the FCB ends and its parity bytes begin.
constexpr uint32_t kFcbSumFrom = kFcbAt + 4;
}  // namespace

// Formats into a 256-byte buffer, so a longer line is cut off. Without an API the line is dropped
// silently and the builders still do their work.
void Lines::Post(const char* format, ...) const
{
    if (api == nullptr) return;
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    api->Post2EvtLog(line);
}

// Takes the smaller of two counts. A 4096-byte page holds 8 blocks by data, but (4096 - 10) / 525
// leaves room for 7 with their parity, so the result is 7. The early return also keeps the
// subtraction from wrapping on tiny sizes.
uint32_t BlocksInPage(uint32_t pageBytes)
{
    if (pageBytes < kMinPageBytes) return 0;
    const uint32_t byData = pageBytes / kDataBytes;
    const uint32_t fit = (pageBytes - kMetaBytes) / kBlockStride;
    return byData < fit ? byData : fit;
}

void PageEncode(uint8_t* page, uint32_t pageBytes)
{
    const uint32_t blocks = BlocksInPage(pageBytes);
    for (uint32_t j = 0; j < blocks; ++j) {
        uint8_t* data = page + kMetaBytes + kBlockStride * j;
        // The third argument is the block's offset in the data alone, without metadata and parity:
        // 0, 512, 1024 and 1536 on a 2112-byte page.
        imx28_bbt::BCH_8bits_m13(data, data + kDataBytes, int(kDataBytes * j));
    }
}

// On a 2112-byte page the field starts at 10 + 525 * 3 + 512 = 2097 and ends at byte 2109. The
// null return also keeps blocks - 1 from wrapping.
const uint8_t* LastParity(const uint8_t* page, uint32_t pageBytes)
{
    const uint32_t blocks = BlocksInPage(pageBytes);
    if (blocks == 0) return nullptr;
    return page + kMetaBytes + kBlockStride * (blocks - 1) + kDataBytes;
}

bool HasDbbtSignature(const uint8_t* page)
{
    return std::memcmp(page + kDbbtSigAt, kDbbtSig, sizeof kDbbtSig) == 0;
}

uint32_t Checksum32(const Lines& lines, const uint8_t* page, uint32_t pageBytes, uint8_t out[4], uint32_t first,
                    uint32_t count)
{
    // The sum is taken in 64 bits, so a large first plus count cannot wrap around and pass the
    // check.
    if (uint64_t(first) + count > pageBytes) ExcErrorMsg(32, __LINE__, lines.file, "assert failed: checksum range");
    // The output may lie in the page itself, as long as it is outside the summed range: the DBBT
    // header puts it at bytes 10 to 13 and sums from 14.
    const uint32_t sum = imx28_bbt::ComputeCheckSum_IMX28(page, out, int(first), int(count));
    if (lines.debug > 1)
        lines.Post("CheckSum32 : %4x %2x %2x %2x %2x ", unsigned(sum), out[0], out[1], out[2], out[3]);
    if (lines.debug > 2) {
        constexpr uint32_t kShown = 16;
        // Each line shows 16 bytes but the step is 10, so neighbouring lines overlap by six. The
        // last lines may show bytes after the range; the second condition keeps them inside the
        // page.
        for (uint64_t at = first; at < uint64_t(first) + count && at + kShown <= pageBytes; at += 10) {
            const uint8_t* b = page + at;
            lines.Post("Partity : %4x %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x  %2x %2x %2x %2x", unsigned(at),
                       b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                       b[15]);
        }
    }
    return sum;
}

bool FcbCheck(const Lines& lines, const uint8_t* page, uint32_t pageBytes, uint32_t block, uint32_t pageNo)
{
    if (pageBytes < kFcbPageBytes) return false;
    uint8_t sum[4];
    Checksum32(lines, page, pageBytes, sum, kFcbSumFrom, kFcbChecked);
    if (std::memcmp(sum, page + kFcbAt, sizeof sum) != 0) return false;
    lines.Post("FCB  Blk:%d P:%d S:%x ChkSum32: %X%X%X%X recalculated & matched image.", int(block), int(pageNo),
               unsigned(pageBytes), sum[0], sum[1], sum[2], sum[3]);
    uint8_t parity[kFcbBytes];
    // The parity runs from byte 12, so unlike the checksum it also covers the four stored checksum
    // bytes. Its last stored byte is 524 + 511 = 1035, which the size test at the top allows for.
    imx28_bbt::FcbParity(page + kFcbAt, parity, kFcbBytes);
    for (uint32_t i = 0; i < kFcbBytes; ++i) {
        const uint8_t stored = page[kFcbParityAt + i];
        if (stored == parity[i]) continue;
        lines.Post("FCB  Blk:%d P:%d S:%x ECC: %X <-> %X does not match image!", int(block), int(pageNo),
                   unsigned(pageBytes), stored, parity[i]);
        ExcErrorMsg(552, __LINE__, lines.file, "FCB ECC error in Image!");
    }
    lines.Post("FCB  Blk:%d P:%d S:%x ECC-SED: recalculated & Verified with image.", int(block), int(pageNo),
               unsigned(pageBytes));
    return true;
}

void EncoderSelfTest(const char* file)
{
    uint8_t block[kDataBytes] = {0x01};
    uint8_t parity[kParityBytes];
    // Offset 512 is that of a second block. Block 0's parity also covers ten metadata bytes, which
    // this buffer does not have.
    imx28_bbt::BCH_8bits_m13(block, parity, int(kDataBytes));
    if (std::memcmp(parity, kSelfTestParity, sizeof parity) != 0)
        ExcErrorMsg(552, __LINE__, file, "DBBT->ECC Generation error!");
}

void DbbtHeaderBuild(const Lines& lines, uint8_t* page, const uint8_t* imagePage, uint32_t pageBytes, uint32_t n,
                     bool post)
{
    if (BlocksInPage(pageBytes) == 0) ExcErrorMsg(32, __LINE__, lines.file, "assert failed: page holds a BCH block");
    // The whole image page is copied first, so fields not rewritten below keep the image's values.
    std::memcpy(page, imagePage, pageBytes);
    if (!HasDbbtSignature(page)) ExcErrorMsg(552, __LINE__, lines.file, "DBBT->ECC Signature error!");
    // The order matters from here: the two counts lie in the summed bytes 14 to 521, and the
    // checksum at 10 lies in the data of BCH block 0. Changing a field after its code is computed
    // would leave that code stale.
    bbm::PutLE32(page + kHeaderCountAt, n);
    bbm::PutLE32(page + kHeaderPagesAt, n / 512 + 1);
    Checksum32(lines, page, pageBytes, page + kHeaderChecksumAt, kDbbtSigAt, kHeaderChecked);
    PageEncode(page, pageBytes);
    const uint8_t* e = LastParity(page, pageBytes);
    const uint8_t* c = page + kHeaderChecksumAt;
    if (post)
        lines.Post("DBBT Page:%d Added CRC: %2X %2X %2X %2X,  ECC: %2X%2X%2X%2X  %2X%2X%2X%2X  %2X%2X%2X%2X %2X ", 0,
                   c[0], c[1], c[2], c[3], e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11],
                   e[12]);
    EncoderSelfTest(lines.file);
}

void DbbtListBuild(uint8_t* page, uint32_t pageBytes, uint32_t mainBytes, const BadBlockMgr::BadBlkTable* list,
                   uint32_t n, const char* file)
{
    if (BlocksInPage(pageBytes) == 0 || mainBytes >= pageBytes)
        ExcErrorMsg(32, __LINE__, file, "assert failed: page holds a BCH block");
    // Entry 126 ends at 18 + 4 * 126 = 522, where block 0's parity starts; a further entry would
    // be overwritten by PageEncode.
    if (n > kListMax) n = kListMax;  // callers refuse longer lists
    std::memset(page, 0x00, pageBytes);
    std::memset(page + 1, 0xFF, kMetaBytes - 1);
    bbm::PutLE32(page + kListCountAt, n);
    for (uint32_t i = 0; i < n; ++i) bbm::PutLE32(page + kListAt + 4 * i, list[i].block);
    // Set before the parity is computed because this byte can fall inside a data block: on a
    // 2112-byte page, byte 2048 belongs to the block at 1585 to 2096.
    page[mainBytes] = 0xFF;
    PageEncode(page, pageBytes);
}

bool ChipIdPageBuild(const Lines& lines, uint8_t* page, uint32_t pageBytes, const uint8_t sig[kChipIdBytes],
                     uint32_t block, uint32_t pageNo)
{
    if (BlocksInPage(pageBytes) == 0) return false;
    // A signature starting with two 0xFF bytes counts as not given, and the page's own first 32
    // bytes are used.
    if (sig[0] != 0xFF || sig[1] != 0xFF) std::memcpy(page, sig, kChipIdBytes);
    bool blank = true;
    for (uint32_t i = 0; i < kChipIdBytes && blank; ++i) blank = page[i] == 0xFF;
    if (blank) return false;
    lines.Post("CHIP-ID - Blk:%d P:%d - Relocated to offset %d  %2X %2X %2X %2X", int(block), int(pageNo),
               int(kMetaBytes), page[0], page[1], page[2], page[3]);
    // Source bytes 0 to 31 and target bytes 10 to 41 overlap, hence memmove. The metadata may be
    // set to 0xFF only after the move, and the parity comes last because it covers both.
    std::memmove(page + kMetaBytes, page, kChipIdBytes);
    std::memset(page, 0xFF, kMetaBytes);
    PageEncode(page, pageBytes);
    const uint8_t* d = page + kMetaBytes;
    const uint8_t* e = LastParity(page, pageBytes);
    lines.Post("CID B:%d P:%d d: %2X%2X%2X%2X %2X%2X%2X%2X  %2X%2X%2X%2X  crc: %2X%2X%2X%2X %2X%2X%2X%2X  "
               "%2X%2X%2X%2X %2X ",
               int(block), int(pageNo), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], e[0],
               e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], e[12]);
    return true;
}

}  // namespace imx28_pages
