// The GBBM v2.2 line of the reserved-area family: six control blocks per socket (two blank
// reserved blocks and two UPCB blocks from the RBA start up, the LPCB block and a blank second
// LPCB block from the device end down) and seven control pages per socket: two UPCB pages naming
// each other, the LPCB naming the second LPCB block, four-sector bad-block maps, the partition-
// information page "XSRPARTI" from the partition options and the EPIA page from the EPIA options.
// On 2048-byte pages every 512-byte page is written twice and each spare piece carries the
// inverted Hamming code of its sector. A scheme of the line says whether a request for page 0 of
// logical block 0 rebuilds the pages.
#pragma once
#include "schemes/xsr_gbbm/GbbmPages.h"
#include "schemes/xsr_gbbm/ReservedArea.h"

// The options of the line: the partitions "NumOfPartEntry" counts and the EPIA page's contents.
inline constexpr const char* kGbbm22FieldText = "written unchanged into the partition-information page";
inline constexpr const char* kGbbm22Numbers = "1 to \"NumOfPartEntry\"";
inline constexpr BadBlockMgr::BB_OPTION_NOTE kGbbm22Notes[] = {
    {.Name = "NumOfPartEntry",
     .Accepted = "0-31 partitions in the partition-information page; larger values stop the job with 553"},
    {.Name = "Partition %d ID", .Accepted = kGbbm22FieldText, .Numbered = kGbbm22Numbers},
    {.Name = "Partition %d Attribute", .Accepted = kGbbm22FieldText, .Numbered = kGbbm22Numbers},
    {.Name = "Partition %d Start", .Accepted = kGbbm22FieldText, .Numbered = kGbbm22Numbers},
    {.Name = "Partition %d Length", .Accepted = kGbbm22FieldText, .Numbered = kGbbm22Numbers},
    {.Name = "EPIAID", .Accepted = "bytes 0-3 of the EPIA page"},
    {.Name = "EPIASize", .Accepted = "bytes 4-7 of the EPIA page"},
    {.Name = "EPIAInf1",
     .Absent = "0xFF bytes",
     .Accepted = "text, its first 252 bytes: bytes 8-259 of the EPIA page",
     .Text = true},
    {.Name = "EPIAInf2",
     .Absent = "0xFF bytes",
     .Accepted = "text, its first 252 bytes: bytes 260-511 of the EPIA page",
     .Text = true}};
// Every option a scheme of the line reads.
inline constexpr auto kGbbm22Options =
    BadBlockMgr::OptionNotesJoin(kReservedAreaNotes, kRbaOf6Notes, kGbbm22Notes);

class BBMgr_Gbbm22 : public BBMgr_ReservedArea {
public:
    using BBMgr_ReservedArea::BBMgr_ReservedArea;

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool PCBBufferGenerate() override;

    static constexpr const char* m_num_part_str = "NumOfPartEntry";
    static constexpr const char* m_EPIAID_str = "EPIAID";
    static constexpr const char* m_EPIASize_str = "EPIASize";
    static constexpr const char* m_EPIAInf1_str = "EPIAInf1";
    static constexpr const char* m_EPIAInf2_str = "EPIAInf2";
    static constexpr uint32_t kParts = gbbm::kPartiEntries;

    uint32_t m_num_part_entries = 0;
    uint32_t m_part_ID[kParts] = {};
    uint32_t m_part_attribute[kParts] = {};
    uint32_t m_part_start[kParts] = {};
    uint32_t m_part_length[kParts] = {};
    gbbm::PartEntry m_part_table[kParts] = {};
    uint32_t m_EPIAID = 0;
    uint32_t m_EPIASize = 0;
    uint8_t m_EPIAInf1[gbbm::kEpiaTextBytes] = {};
    uint8_t m_EPIAInf2[gbbm::kEpiaTextBytes] = {};

protected:
    // Whether every request for page 0 of logical block 0 rebuilds the control pages from the
    // current lists (its result, a socket-failure report answered false, is not passed on).
    virtual bool RebuildAtFirstPage() const = 0;

    void OptionsReadFirst() override { InitializePartInfo(); }
    void OptionsRead() override;
    bool AssembledPlan() const override { return m_page_size == 1024 || m_page_size == 2048; }
    bool MapsFit(uint32_t i) const override;
    void SocketPagesBuild(uint32_t i) override;
    void ControlPageGet(uint32_t c, uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                        ImagePageInfo& win) override;

    // "NumOfPartEntry" (at most 31) and the four keys of each partition up to it.
    void InitializePartInfo();

private:
    // The text option's bytes up to its end (with its terminator when that fits), at most 252,
    // over 0xFF; an absent option leaves the field 0xFF.
    void EpiaTextRead(const char* key, uint8_t field[gbbm::kEpiaTextBytes]);
    // The 1024- and 2048-word plans: pages of 2048 main bytes assembled per socket.
    void PlanAssembled(uint32_t c, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4]);
};
