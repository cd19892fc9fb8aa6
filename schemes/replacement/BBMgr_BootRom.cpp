// Scheme "Boot Rom" (ID 225): the relocation table of the Monahans family with the reserve taken
// from the "RBA area" options, replacements counted down from its top or ("Reserved block
// direction" not 1) up from its start, and the boot ROM's BCH code always in the table page.
#include <cstdint>

#include "ose.h"
#include "schemes/replacement/RelocationTable.h"

namespace {

constexpr const char* kFile = "BBMgr_BootRom";

class BBMgr_BootRom : public RelocationTableMgr {
public:
    // The framework's constructor; the reserve defaults to 2 % of the device until Initialize
    // reads its option.
    template <class... Geometry>
    explicit BBMgr_BootRom(Geometry... g) : RelocationTableMgr(g...)
    {
        m_reserved_blks = 2 * m_dev_blocks / 100;
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_BootRom>(params); }
    ~BBMgr_BootRom() override { dbgprintf("BBMgr_BootRom: dtor\n"); }

    uint8_t m_use_ecc = 1;  // the code is always written

protected:
    const Rules& RulesGet() const override
    {
        static constexpr Rules kRules = {.file = kFile, .name = "BBMgr_BootRom"};
        return kRules;
    }
    void ReserveOptionsRead() override
    {
        if (!m_prog_api->SFValueGet(m_spec_func_RBA_size, &m_reserved_blks))
            ExcErrorMsg(553, __LINE__, kFile, "Missed Special Feature 'RBA area: Number of blocks'");
        if (m_reserved_blks > m_dev_blocks)
            ExcErrorMsg(553, __LINE__, kFile, "the value of 'RBA area: Number of blocks' is over range!");
        // The table region must leave room in the page for the image bytes behind it.
        if (uint64_t(TableBytes()) > PageBytes())
            ExcErrorMsg(553, __LINE__, kFile, "No Enough space for the BB table\n");
        dbgprintf("Number of Reserved blocks=#%d\n", int(m_reserved_blks));
        BootRomPageCheck();

        uint32_t v = 0;
        if (m_prog_api->SFValueGet("Reserved block direction", &v)) m_top_down = v == 1;
        if (m_prog_api->SFValueGet(m_spec_func_RBA_start, &v)) {
            // A reserve reaching past the device would hand out blocks that are not there.
            if (uint64_t(v) + m_reserved_blks > m_dev_blocks)
                ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"RBA area: Start block\"");
            m_rsv_start = v;
            if (v + m_reserved_blks < m_dev_blocks) m_next_rsv_blk = v + m_reserved_blks;
        } else {
            m_rsv_start = m_dev_blocks - m_reserved_blks;
        }
    }
    void TableSpareWrite(uint8_t* page) override { BootRomCodePut(page, page); }
    bool WordSizeRefused() override { ExcErrorMsg(553, __LINE__, kFile, "Not Supportted A\n"); }
    void ScanTrace(uint32_t dut) override { dbgprintf("m_usBadBlkFound[skt] %d", int(m_bb_found[dut])); }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Boot Rom",
                                                         .BBUniqueID = 225,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_BootRom::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "RBA area: Number of blocks",
     .Accepted =
         "0-527: blocks at the device's top kept for replacements (a socket with more bad blocks fails); the "
         "table in block 0's last page must fit the page, so larger values stop the job with 553"},
    {.Name = "Reserved block direction",
     .Absent = "1 (replacements counted down from the reserve's top)",
     .Accepted = "1: counted down from the reserve's top; other values: up from its start",
     .HasDefault = true,
     .Default = 1},
    {.Name = "RBA area: Start block",
     .Absent = "2048 less \"RBA area: Number of blocks\" (the reserve at the device's top)",
     .Accepted = "0 to 2048 less \"RBA area: Number of blocks\": the reserve's first block (the blocks not "
                 "programmed stay the device's top ones); larger values stop the job with 553"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 225, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
