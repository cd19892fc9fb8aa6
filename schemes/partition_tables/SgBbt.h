// The SG bad-block table: two copies, each a header page and a bitmap page (two bits per device
// block, 11 good, 00 bad), with a 16-bit Hamming code per 256 main bytes in the spare area, in the
// socket's two highest good blocks (logical D - 1: copy 0, logical D - 2: copy 1, pages 0 and 1).
// The pages of all four sockets live in the host's work space, four pages per socket.
#pragma once
#include <cstdint>
#include <utility>

#include "bbm/BBMgr_Skip.h"
#include "bbm/BadBlockMgr.h"
#include "bbm/PartitionMapped.h"

namespace sg_bbt {

constexpr uint32_t kPagesPerSocket = 4;  // header 0, bitmap 0, header 1, bitmap 1

struct Table {
    uint8_t* work = nullptr;  // the host's work space
    uint32_t page_bytes = 0;
    uint32_t main_bytes = 0;

    uint8_t* Page(uint32_t s, uint32_t page) const
    {
        return work + (size_t(s) * kPagesPerSocket + page) * page_bytes;
    }
    // Takes the host's work space: 545 "Work Space not large enough, check Database !!!" when it
    // cannot hold the four pages of every socket.
    void Attach(BadBlockMgr& m, uint16_t line, const char* file);
    // Both copies of a socket back to their start: 31 zero bytes, then 0xFF over header and bitmap.
    void Reset(uint32_t s) const;
    // Headers, bitmaps and codes of socket s from its listed bad blocks.
    void Build(const BadBlockMgr& m, uint32_t s) const;
};

// The device block of logical D - 1 (top) and D - 2 (next) on a socket: the highest and the second
// highest block not on its list.
void TableBlocks(const BadBlockMgr& m, uint32_t s, uint32_t& top, uint32_t& next);

}  // namespace sg_bbt

// Base of the schemes that write the SG table: the data blocks are mapped by the scheme
// (MapBlocks), the two table blocks and the table pages of every socket by the base after every
// scan. Factory marks are read at spare byte 48, the target's mark position.
class BBMgr_SgBbtTables : public BBMgr_PartitionMapped<BBMgr_Skip, 16> {
public:
    template <class... A>
    explicit BBMgr_SgBbtTables(A&&... a) : BBMgr_PartitionMapped(std::forward<A>(a)...)
    {
        GeometryCheck();
    }

    // Pages 0 and 1 of logical D - 1 (copy 0) and D - 2 (copy 1) come from the work space, per socket.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void NewDevicesNotify() override;
    // The framework's checks, then the scheme's MapBlocks, the table blocks and the table pages.
    bool BadBlocksReadNotify() override;

    sg_bbt::Table m_table;

protected:
    // Switches the two table blocks on, applies the selection and takes the work space.
    void TableBlocksSelect(uint16_t line, const char* file);
    // Sockets the scheme fails after the table blocks are known; false when no socket is left.
    virtual bool TableChecks() { return true; }

private:
    void GeometryCheck();
};
