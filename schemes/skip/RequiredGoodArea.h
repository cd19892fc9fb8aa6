// Required good block area checked while the factory scan reports bad blocks, shared by the skip
// schemes whose first blocks must be good: a bad block inside the area fails its socket at once
// and never enters the socket's list, so it shifts nothing in the translation.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "ose.h"

namespace reqgood {

// ReportBadBlock with the area [start, start + count): a block inside it writes
// "<cls>::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n" to the
// debug output and is reported with address (block << 12) + 0x800 and data 0 for each socket of the
// mask; other blocks are listed as the framework lists them. Every reported block counts as found.
// Returns 1 when the host answered that no socket is left.
inline int ReportBadBlock(BadBlockMgr& m, uint32_t start, uint32_t count, const char* cls, const char* file,
                          uint16_t dutMask, uint32_t block)
{
    if (!m.m_bb_initialized) ExcErrorMsg(32, __LINE__, file, "not intialized");
    const bool inArea = block >= start && uint64_t(block) < uint64_t(start) + count;
    int result = 0;
    for (uint32_t s = 0; s < BadBlockMgr::MAX_SOCKET_NUM; ++s) {
        if ((dutMask & (1u << s)) == 0) continue;
        if (inArea) {
            dbgprintf("%s::ReportBadBlock() ERROR:  badblk#%d found within the block#%d~#%d is not allowed\n",
                      cls, int(block), int(start), int(uint64_t(start) + count - 1));
            const uint32_t address = (block << 12) + 0x800;
            if (!m.m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(6), uint8_t(1u << s), address, 0))
                result = 1;
        } else if (m.m_bb_listed[s] <= m.m_blk_bad_max) {
            m.m_bb_list[s][m.m_bb_listed[s]].block = block;
            ++m.m_bb_listed[s];
        }
        ++m.m_bb_found[s];
    }
    return result;
}

}  // namespace reqgood
