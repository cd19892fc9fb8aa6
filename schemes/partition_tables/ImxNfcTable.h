// Base of the QMP partition schemes whose MTD-style table page carries the i.MX NAND flash
// controller's Hamming code: 2 bits per device block in bytes 0 to n - 1 (n = a quarter of the
// main area), the signature, version 0x01 and 0xFF at n, the code of bytes 0-511 at n + 6 (3 bytes,
// low first) and the code of the signature's first three bytes at n + 9 (2 bytes).
//
// Every used partition is switched on from its Start over its Length (the last one included); the
// scheme decides where its tables go (MapBlocks), builds their pages and reads an old main table
// back from page 0 of the last four blocks at power-up. "Debug Messages in Eventlog" is read again
// at the scan, at each map build and at the read-back (0 until the job gives it).
#pragma once
#include "schemes/partition_tables/MtdBbt.h"
#include "schemes/partition_tables/QmpPartitions.h"

// The options of a scheme of this family: the layer's, with the scheme's own note on End (where
// its tables go decides which Ends it takes), and the debug level the family reads itself.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kImxNfcDebugNote[] = {
    {.Name = "Debug Messages in Eventlog",
     .Absent = "0 (a read-back table that marks its own block bad leaves the last block's erase and program as "
               "they are)",
     .Accepted = "1: the last block is then neither erased nor programmed, and the partition lines are logged; 2 and "
                 "more: it is erased and programmed, and the table search lines are logged too"}};
template <const BadBlockMgr::BB_OPTION_NOTE (&EndNote)[1]>
inline constexpr auto kImxNfcOptionNotes = BadBlockMgr::OptionNotesJoin(
    partition::kQmpLayerPartitionNotes, partition::kMarkOptionNotes, EndNote, kImxNfcDebugNote);

class BBMgr_ImxNfcTable : public BBMgr_QmpPartitions, public MtdBbt {
public:
    using BBMgr_QmpPartitions::BBMgr_QmpPartitions;

    void Initialize() override;
    void NewDevicesNotify() override;
    int BB_QueryStyle() override;
    int BB_InitialHandleBBMark() override;
    int BB_TableQueryPage(int index, int& block, int& page) override;
    int BB_TableAnalyzeResult(int index, uint16_t** data) override;
    int BB_TableGetNumPages() override;
    bool BB_GetBadBlockInfo(uint8_t* info) override;
    ~BBMgr_ImxNfcTable() override;

    BadBlockMgr& BbtMgr() override { return *this; }
    const BadBlockMgr& BbtMgr() const override { return *this; }
    const mtd_bbt::Format& BbtFormat() const override { return m_format; }

    uint32_t m_alg_debug = 0;  // "Debug Messages in Eventlog" as last read

protected:
    // Source name of raised errors and the build stamp.
    virtual const char* SchemeFile() const = 0;
    // Block switches of the scheme after the partition layer's (its checks go to PartitionsChecked,
    // before anything is switched).
    virtual void TableSetUp() {}
    // Which read-back pages count and when the search stops.
    virtual mtd_bbt::Accept TableAccept() const = 0;
    virtual bool TableSearchStopsWhenAllFound() const = 0;

    // Re-reads "Debug Messages in Eventlog" (an absent option keeps the value).
    void AlgDebugRead();
    // Page byte of the signature (n).
    uint32_t HeaderAt() const { return m_page_size / 4; }
    // Socket s's table bytes in `page`: bytes 0 to n - 1 all good, the signature of `copy` with its
    // version and filler, the socket's listed bad blocks, the 16-bit swap and the two code words.
    // The other bytes of the page stay as they are.
    void TableBytesBuild(uint32_t s, uint8_t* page, mtd_bbt::Copy copy);
    // Translates logical table block `logical` into block[4] and posts the pre-programming line.
    int PreProgBlockPost(uint32_t logical, uint32_t* block);
    // "Too many bad (%d) blocks in partition %d on DUT%d" and the socket failure (6, mask, bad
    // count, 0x4444).
    void TablePartitionFail(uint32_t s, uint32_t part);

private:
    mtd_bbt::Format m_format = {};
};
