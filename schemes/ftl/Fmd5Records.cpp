// FMD5 region headers, region tables and mapping-table fields.
#include "schemes/ftl/Fmd5Records.h"

#include "bbm/ByteOrder.h"
#include "bbm/ImageRead.h"

namespace mtk {

Fmd5Header Fmd5HeaderParse(const uint8_t* b)
{
    return {bbm::GetLE32(b + 0),  bbm::GetLE32(b + 4),  bbm::GetLE32(b + 8), bbm::GetLE32(b + 12),
            bbm::GetLE32(b + 20), bbm::GetLE32(b + 24), bbm::GetLE32(b + 28)};
}

Fmd5Header Fmd5HeaderRead(FlashProgAPI* host, uint64_t offset, uint16_t line, const char* file)
{
    uint8_t raw[kFmd5HeaderBytes];
    bbm::ImageRead(host, offset, raw, kFmd5HeaderBytes, line, file);
    return Fmd5HeaderParse(raw);
}

void Fmd5TableRead(FlashProgAPI* host, uint64_t offset, uint32_t count, uint32_t* out, uint16_t line,
                   const char* file)
{
    uint8_t raw[256];
    for (uint32_t i = 0; i < count;) {
        const uint32_t n = count - i < sizeof raw / 4 ? count - i : uint32_t(sizeof raw / 4);
        bbm::ImageRead(host, offset + uint64_t(i) * 4, raw, n * 4, line, file);
        for (uint32_t j = 0; j < n; ++j) out[i + j] = bbm::GetLE32(raw + 4 * j);
        i += n;
    }
}

bool Fmd5HeaderValid(const Fmd5Header& h, uint64_t tableRoom, uint64_t maxTableBytes)
{
    return h.HeaderBlkNum >= 1 && h.GroupNum >= 1 && h.GroupNum <= kFmd5MaxGroups &&
           h.DataBlknum <= h.PhysicalBlkNum && h.RvdBlkStartAddr <= h.PhysicalBlkNum &&
           kFmd5HeaderBytes + uint64_t(h.PhysicalBlkNum) * 4 <= tableRoom &&
           h.mapping_table_size >= kFmd5GroupFieldBytes && h.mapping_table_size <= maxTableBytes;
}

bool Fmd5TableValid(const Fmd5Header& h, const uint32_t* table, uint32_t devBlocks)
{
    for (uint32_t e = 0; e < h.PhysicalBlkNum; ++e)
        if (Fmd5EntryGroup(table[e]) >= h.GroupNum || Fmd5EntryBlock(table[e]) >= devBlocks) return false;
    return true;
}

namespace {
void Put16(uint8_t* p, uint32_t v, bool bigEndian)
{
    if (bigEndian)
        bbm::PutBE16(p, v);
    else
        bbm::PutLE16(p, v);
}
}  // namespace

void Fmd5FieldsWrite(uint8_t* page, uint32_t mainBytes, uint32_t a, uint32_t tableSize, uint32_t d,
                     uint32_t g, uint32_t k, bool bigEndian)
{
    const uint64_t first = uint64_t(a) * mainBytes;  // table byte at main byte 0 of this page
    const uint64_t dataField = 2 * uint64_t(d);
    if (dataField >= first && dataField + 2 <= first + mainBytes)
        Put16(page + (dataField - first), k, bigEndian);
    const uint64_t groups = uint64_t(tableSize) - kFmd5GroupFieldBytes;
    if (groups >= first && groups < first + mainBytes)
        Put16(page + (groups - first) + 2 * g, k + 1, bigEndian);
}

}  // namespace mtk
