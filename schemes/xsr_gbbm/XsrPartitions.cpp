// The partition list of the XSR schemes, ended by the first missing key.
#include "schemes/xsr_gbbm/XsrPartitions.h"

#include <cstdio>

#include "ose.h"

namespace xsr {

uint32_t PartitionListRead(BadBlockMgr& mgr, const char* file, const PartitionSlots& slots, bool trace)
{
    static constexpr const char* kFields[] = {"ID", "Attribute", "Start", "Length"};
    uint32_t read = 0;
    for (uint32_t n = 1; n <= kParts; ++n) {
        uint32_t* values[] = {&slots.id[n - 1], &slots.attribute[n - 1], &slots.start[n - 1],
                              &slots.length[n - 1]};
        char key[40] = "";
        bool missing = false;
        try {
            for (uint32_t f = 0; f < 4; ++f) {
                std::snprintf(key, sizeof key, "Partition %u %s", unsigned(n), kFields[f]);
                mgr.SFValueGetPrivate(key, values[f], __LINE__, file);
            }
        } catch (...) {
            // The host's raise unwinds as an exception of its own type; only the one for the key
            // being read, when the job really lacks it, ends the list.
            uint32_t probe = 0;
            if (mgr.m_prog_api->SFValueGet(key, &probe)) throw;
            missing = true;
        }
        if (missing) break;
        read = n;
        if (trace)
            dbgprintf("m_Partition = %d, m_dwDevicePartitionID = %4X, m_dwDevicePartitionAttribute = %4X, "
                      "m_dwDevicePartitionStart = %4X, m_dwDevicePartitionLength = %4X, \n",
                      int(n - 1), unsigned(*values[0]), unsigned(*values[1]), unsigned(*values[2]),
                      unsigned(*values[3]));
    }
    if (read == kParts) return read;

    char text[160];
    std::snprintf(text, sizeof text, "Partition info number is %d \n", int(read));
    mgr.m_prog_api->Post2EvtLog(text);
    // With no partition read there is no last one: its values show as 0.
    const uint32_t k = read == 0 ? 0 : read - 1;
    const bool any = read != 0;
    std::snprintf(text, sizeof text,
                  "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X, m_Length = %4X, \n", int(read),
                  any ? unsigned(slots.id[k]) : 0u, any ? unsigned(slots.attribute[k]) : 0u,
                  any ? unsigned(slots.start[k]) : 0u, any ? unsigned(slots.length[k]) : 0u);
    mgr.m_prog_api->Post2EvtLog(text);
    return read;
}

uint32_t PartitionEntriesCount(const uint32_t* start, uint32_t read)
{
    uint32_t n = 1;
    for (uint32_t k = 0; k < read; ++k)
        if (start[k] != 0) ++n;
    return n < read ? n : read;
}

void PartitionTableFill(BadBlockMgr& mgr, const char* file, const PartitionSlots& slots, uint32_t entries,
                        uint32_t blockBytes, gbbm::PartEntry* table)
{
    for (uint32_t j = 0; j < entries && j < kParts; ++j) {
        uint32_t bytes = 0;
        mgr.SFValueGetPrivate(kByteUnitsKey, &bytes, __LINE__, file);
        const bool inBytes = bytes != 0 && blockBytes != 0;
        table[j] = {slots.id[j], slots.attribute[j], inBytes ? slots.start[j] / blockBytes : slots.start[j],
                    inBytes ? slots.length[j] / blockBytes : slots.length[j]};
    }
}

}  // namespace xsr
