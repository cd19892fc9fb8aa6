// Scheme "Qualcomm V2.1 FlashFXPro 4" (ID 279): Qualcomm v2.1 partitions in the device's lower part
// (scheme 115 over the whole device) and a FlashFX Pro 4.1 area from the last partition's start
// (scheme 210), whose user blocks take the image from "QMP Data Offset" on.
#include <cstdio>
#include <string_view>

#include "ose.h"
#include "schemes/partition/BBMgr_QualcommMPF_21.h"
#include "schemes/replacement/BBMgr_Datalight_v3.h"
#include "schemes/replacement/FlashFxComposite.h"

namespace {
constexpr const char* kFile = "BBMgr_QualcommMPF_21_FlashFX_Pro_4";

class BBMgr_QualcommMPF_21_FX4 : public FlashFxComposite {
public:
    using FlashFxComposite::FlashFxComposite;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_QualcommMPF_21_FX4>(params);
    }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, int id)
    {
        return InnerConstruct(params, id, kFile);
    }
    ~BBMgr_QualcommMPF_21_FX4() override { dbgprintf("BBMgr_QualcommMPF_21_FX4: dtor\n"); }

    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override
    {
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = block;
        if (block < FxData()) {
            m_lower->BlockNumTranslate(block, phys);
            return;
        }
        if (block >= m_dev_blocks) ExcErrorMsg(553, __LINE__, kFile, "BlockNumTranslate() blk over range!");
        const uint32_t map = MapBlock();
        const uint32_t b = block < map ? block - m_doff_blocks : block;
        FxTranslate(b - m_fx_start, phys);
        if (b >= map)
            dbgprintf("BlockNumTranslate blk = %d translated_block_nums[0] = %d\n", int(b), int(phys[0]));
    }

    uint32_t m_fx_start = 0;    // first block of the FlashFX area: the last partition's start
    uint32_t m_doff_bytes = 0;  // "QMP Data Offset"
    uint32_t m_doff_blocks = 0;

protected:
    const Rules& RulesGet() const override
    {
        static constexpr Rules kRules = {.file = kFile,
                                         .name = "BBMgr_QualcommMPF_21_FX4",
                                         .lower_id = 115,
                                         .lower_missing = "QualcommMPF V2.1 not contructed"};
        return kRules;
    }

    // The image's FlashFX data begin here.
    uint32_t FxData() const { return m_fx_start + m_doff_blocks; }

    bool LowerOwns(uint32_t block) const override { return block < m_fx_start; }

    // The partitions' pages are the front scheme's; the FlashFX area's are the image's.
    void LowerPageData(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                       ImagePageInfo& win) override
    {
        if (block < FxData()) FlashFxComposite::LowerPageData(block, page, mode, data, win);
    }

    void LayoutRead() override
    {
        uint32_t parts = 0;
        SFValueGetPrivate("QMP Max Partitions", &parts, __LINE__, kFile);
        if (parts == 0) ExcErrorMsg(553, __LINE__, kFile, "Image Error: Number of Partitions set to 0.");
        char key[48];
        std::snprintf(key, sizeof key, "QMP Partition %u Start", unsigned(parts - 1));
        SFValueGetPrivate(key, &m_fx_start, __LINE__, kFile);
        SFValueGetPrivate("QMP Data Offset", &m_doff_bytes, __LINE__, kFile);
        m_doff_blocks = uint32_t(m_doff_bytes / (uint64_t(m_pages_per_blk) * (m_page_size + m_spare_words)));
        char text[64];
        std::snprintf(text, sizeof text, "m_FXstartBlock= #%d \n", int(m_fx_start));
        m_prog_api->Post2EvtLog(text);
        dbgprintf("m_dev_blocks= %d\n", int(m_dev_blocks));
        // The FlashFX area must hold its own reserve (two map blocks and a replacement) and, past
        // the data offset, a user block.
        const int64_t dev = int64_t(m_dev_blocks) - m_fx_start;
        const int64_t img = int64_t(m_img_blocks) - m_fx_start;
        const int64_t reserve = dev > 0 ? (dev * 24) >> 10 : 0;
        if (reserve < 3 || img <= reserve) Invalid(key, __LINE__);
        if (int64_t(m_doff_blocks) >= img - reserve) Invalid("QMP Data Offset", __LINE__);
        m_fx_base = m_fx_start;
        m_fx_dev_blocks = uint32_t(dev);
        m_fx_img_blocks = uint32_t(img);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Qualcomm V2.1 FlashFXPro 4",
    .BBUniqueID = 279,
    .BBFileName = kFile,
    .fpBBSchemeCtr = static_cast<BadBlockMgr::BBSchemeCtr>(&BBMgr_QualcommMPF_21_FX4::Construct)};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// The inner schemes read their own options (the v2.1 line's and FlashFX Pro 4.1's); two of the
// v2.1 options say more here, where the composite checks them too.
constexpr auto kOptions = [] {
    auto all = BadBlockMgr::OptionNotesJoin(kQmpV21LayoutNotes, kQmpV21LengthNotes, kQmpV21MarkNotes,
                                            kFlashFxPro41Notes);
    for (auto& o : all) {
        if (std::string_view(o.Name) == "QMP Partition %d Start")
            o.Accepted =
                "the partition's first block, or -1 for an unused one. The last partition's start begins the "
                "FlashFX area, which needs 128 blocks or more up to the device's top and an image reaching "
                "past its reserve (3/128 of it); otherwise the job stops with 553";
        if (std::string_view(o.Name) == "QMP Data Offset")
            o.Accepted =
                "bytes of the image's header: whole blocks of 135168 bytes (64 pages with their spare "
                "bytes), which are not programmed; the FlashFX data begin that many blocks past the last "
                "partition's start and must leave it a user block; other values stop the job with 553";
    }
    return all;
}();
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 279, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
