// Scheme "Monahans_FX41_MIX" (ID 236): a Monahans front area with the relocation table in block 0
// and its reserve at the device's end (scheme 108 over the whole device), and a FlashFX Pro 4.1
// area between them (scheme 210, its block 0 at the front area's end).
#include <cstdio>

#include "ose.h"
#include "schemes/replacement/BBMgr_Datalight_v3.h"
#include "schemes/replacement/FlashFxComposite.h"
#include "schemes/replacement/RelocationTable.h"

namespace {
constexpr const char* kFile = "BBMgr_Monahans_FX41_MIX";
constexpr const char* kFrontKey = "MONFX41_MIX: Monahans blocks";

class BBMgr_Monahans_FX41_MIX : public FlashFxComposite {
public:
    using FlashFxComposite::FlashFxComposite;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Monahans_FX41_MIX>(params);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id)
    {
        return InnerConstruct(params, id, kFile);
    }
    ~BBMgr_Monahans_FX41_MIX() override { dbgprintf("BBMgr_Monahans_FX41_MIX: dtor\n"); }

    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override
    {
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = block;
        if (block < m_mon_blocks) {
            m_lower->BlockNumTranslate(block, phys);
            return;
        }
        if (block >= m_dev_blocks - m_mon_reserved)
            ExcErrorMsg(553, __LINE__, kFile, "BlockNumTranslate() blk over range!");
        FxTranslate(block - m_mon_blocks, phys);
        if (block >= MapBlock())
            dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", int(block), int(phys[0]));
    }

    // The front area is written without the device's on-chip ECC, the rest with it.
    uint8_t QueryExpOnChipECCState(int block) override { return uint32_t(block) < m_mon_blocks ? 0 : 15; }

    uint32_t m_mon_blocks = 6;
    uint32_t m_mon_reserved = 5;

protected:
    const Rules& RulesGet() const override
    {
        static constexpr Rules kRules = {.file = kFile,
                                         .name = "BBMgr_Monahans_FX41_MIX",
                                         .lower_id = 108,
                                         .lower_missing = "Monahans not contructed"};
        return kRules;
    }

    void LayoutRead() override
    {
        m_mon_blocks = 6;
        m_prog_api->SFValueGet(kFrontKey, &m_mon_blocks);
        m_mon_reserved = m_mon_blocks - 1;
        m_prog_api->SFValueGet("MON: Number of Reserved blocks", &m_mon_reserved);
        char text[160];
        std::snprintf(
            text, sizeof text,
            "Monahans Managed Area takes #%d blocks(in the front of the chip) and reserved #%d blocks for "
            "BB(at the end of the chip)\n",
            int(m_mon_blocks), int(m_mon_reserved));
        m_prog_api->Post2EvtLog(text);
        // The FlashFX area between the two must hold its own reserve (two map blocks and a
        // replacement) and a user block.
        const int64_t outer = int64_t(m_mon_blocks) + m_mon_reserved;
        const int64_t dev = int64_t(m_dev_blocks) - outer;
        const int64_t img = int64_t(m_img_blocks) - outer;
        const int64_t reserve = dev > 0 ? (dev * 24) >> 10 : 0;
        if (m_mon_blocks == 0 || reserve < 3 || img <= reserve) Invalid(kFrontKey, __LINE__);
        m_fx_base = m_mon_blocks;
        m_fx_dev_blocks = uint32_t(dev);
        m_fx_img_blocks = uint32_t(img);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Monahans_FX41_MIX",
    .BBUniqueID = 236,
    .BBFileName = kFile,
    .fpBBSchemeCtr = static_cast<BadBlockMgr::BBSchemeCtr>(&BBMgr_Monahans_FX41_MIX::Construct)};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// The inner schemes read their own options: the Monahans reserve's and FlashFX Pro 4.1's.
constexpr BadBlockMgr::BB_OPTION_NOTE kOwnNotes[] = {
    {.Name = kFrontKey,
     .Absent = "6 (blocks 0-5 are the Monahans area)",
     .Accepted =
         "1 or more: the Monahans area's blocks from block 0; with \"MON: Number of Reserved blocks\" at the "
         "end it must leave 128 blocks or more between them for the FlashFX area, and the image must reach "
         "past that area's reserve (3/128 of it); other values stop the job with 553",
     .HasDefault = true,
     .Default = 6}};
constexpr auto kOptions = BadBlockMgr::OptionNotesJoin(kOwnNotes, kMonReserveNotes, kMonSixByteSpareNotes, kFlashFxPro41Notes);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 236, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
