// GBBM control pages and their spare areas.
#include "schemes/xsr_gbbm/GbbmPages.h"

#include <cstring>

#include "bbm/ByteOrder.h"
#include "ecc/EccHamming.h"
#include "ose.h"

namespace gbbm {

// Writes the fixed byte layouts of control pages into buffers the caller owns, keeping no state of
// its own. The main-area writers touch only their own fields and rely on the buffer being 0xFF
// elsewhere. A page's main area has to be complete before SmallSpareWrite, which stores a code
// over its first 512 bytes. The remaining functions copy finished sectors and spare pieces into a
// larger page, where PieceCodePut comes last for each sector.
void PcbWrite(uint8_t* page, const char* header, uint32_t block)
{
    std::memcpy(page, header, 8);
    bbm::PutLE16(page + 8, 1);
    bbm::PutLE16(page + kPcbBlockField, block & 0xFFFFu);
    std::memset(page + 12, 0, 8);
}

uint32_t MapSectorsWrite(uint8_t* main, uint32_t sectors, const uint8_t header[4],
                         const BadBlockMgr::BadBlkTable* list, uint32_t listed, uint32_t lo, uint32_t hi,
                         uint32_t rbaStart)
{
    // Each sector gets its header even when no entry follows, so an area without bad blocks still
    // has a recognizable map.
    for (uint32_t s = 0; s < sectors; ++s) std::memcpy(main + s * kSectorBytes, header, 4);
    uint32_t n = 0;
    for (uint32_t k = 0; k < listed; ++k) {
        const uint32_t b = list[k].block;
        if (b < lo || b >= hi) continue;
        if (n < sectors * kMapSectorEntries) {
            // Entry 130 goes to sector 1 as its entry 3, at byte 512 + 4 + 12 = 528.
            uint8_t* e = main + (n / kMapSectorEntries) * kSectorBytes + 4 + (n % kMapSectorEntries) * 4;
            bbm::PutLE16(e, b & 0xFFFFu);
            // Replacement 1005 with an RBA start of 1000 is stored as 5. The aux words must
            // already hold replacements.
            bbm::PutLE16(e + 2, (list[k].aux - rbaStart) & 0xFFFFu);
        }
        // Entries without room are counted too, so a result above sectors * 127 tells the caller
        // that some were dropped.
        ++n;
    }
    return n;
}

void PartiWrite(uint8_t* page, const char* header, uint32_t version, const PartEntry* table, uint32_t count)
{
    std::memcpy(page, header, 8);
    bbm::PutLE32(page + 8, version);
    bbm::PutLE32(page + 12, count);
    for (uint32_t n = 0; n < count; ++n) {
        // Entry 30, the last of 31, ends at byte 512 and fills the sector exactly. The count is
        // not checked here.
        uint8_t* e = page + 16 + 16 * n;
        bbm::PutLE32(e, table[n].id);
        bbm::PutLE32(e + 4, table[n].attribute);
        bbm::PutLE32(e + 8, table[n].start);
        bbm::PutLE32(e + 12, table[n].length);
    }
}

void EpiaWrite(uint8_t* page, uint32_t id, uint32_t size, const uint8_t inf1[kEpiaTextBytes],
               const uint8_t inf2[kEpiaTextBytes])
{
    bbm::PutLE32(page, id);
    bbm::PutLE32(page + 4, size);
    std::memcpy(page + 8, inf1, kEpiaTextBytes);
    std::memcpy(page + 8 + kEpiaTextBytes, inf2, kEpiaTextBytes);
}

void SmallSpareWrite(uint8_t* page, uint32_t spareOffset, uint32_t kind, uint32_t address)
{
    uint8_t code[3];
    EccGen3Into(page, false, code);
    if (kind == kBlankPage) return;
    uint8_t* s = page + spareOffset;
    uint32_t at = 0;
    // These kinds put the low 24 address bits first, which moves the code from spare bytes 3 to 5
    // to bytes 6 to 8. The fields from f take 13 bytes, ending at byte 16 with an address and at
    // byte 13 without.
    if (kind == kUpcbPage || kind == kLpcbPage || kind == kUnlockedMapPage) {
        s[0] = uint8_t(address);
        s[1] = uint8_t(address >> 8);
        s[2] = uint8_t(address >> 16);
        at = 3;
    }
    uint8_t* f = s + at;
    f[0] = 0xFE;
    f[1] = f[2] = 0xFF;
    std::memcpy(f + 3, code, 3);
    f[6] = f[7] = 0x00;
    std::memset(f + 8, 0xFF, 5);
}

void LargeSpareWrite(uint8_t* spare, uint32_t kind, uint32_t maxKind, const char* file)
{
    if (kind > maxKind) {
        spare[0] = spare[1] = 0xFF;
        dbgprintf("special_block = %d\n", int(kind));
        ExcErrorMsg(552, __LINE__, file, "Not a special block.");
    }
    // Only eight bytes are set; a code behind them is the caller's to add.
    std::memset(spare, 0xFF, kLargeSpareFieldBytes);
    spare[5] = 0xFE;
}

void SectorPut(uint8_t* dst, uint32_t n, const uint8_t* src)
{
    std::memcpy(dst + n * kSectorBytes, src, kSectorBytes);
}

void HeaderSectorPut(uint8_t* dst, uint32_t n, const uint8_t* src)
{
    uint8_t* s = dst + n * kSectorBytes;
    std::memset(s, 0xFF, kSectorBytes);
    std::memcpy(s, src, 4);
}

void PiecePut(uint8_t* dst, uint32_t n, const uint8_t* src)
{
    // The source is the first piece of src whatever n is, so one page's spare fields can be
    // repeated across pieces.
    std::memcpy(dst + kAssembledMainBytes + n * kPieceBytes, src + kAssembledMainBytes, kPieceBytes);
}

void PieceCodePut(uint8_t* dst, uint32_t n)
{
    // Sector n must be in place already, and PiecePut must come earlier or it would overwrite the
    // code. For n = 1 the code of bytes 512 to 1023 lands at byte 2072.
    EccGen3Into(dst + n * kSectorBytes, true, dst + kAssembledMainBytes + n * kPieceBytes + kPieceCodeByte);
}

}  // namespace gbbm
