// Scheme "TI X-Loader and FFX3.0" (ID 141): two boot images in fixed areas with bad blocks skipped
// inside each area, then a FlashFX Pro 3.0 file-system area whose map page describes that area
// only (3/128 of it as its reserve, entries relative to its start with a parity bit), with map
// blocks by the top walk and replacements right below them.
#include <cstdio>

#include "ose.h"
#include "schemes/replacement/FlashFxMap.h"

namespace {
constexpr const char* kFile = "BBMgr_TI_XL_FFX3";

class BBMgr_TI_XL_FFX3 : public FlashFxMgr {
public:
    using FlashFxMgr::FlashFxMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_TI_XL_FFX3>(params);
    }
    ~BBMgr_TI_XL_FFX3() override
    {
        dbgprintf("BBMgr_TI_XL_FFX3: dtor\n");
        for (auto& t : m_blk_tbl) {
            HostFree(t);
            t = nullptr;
        }
    }

    bool BadBlocksReadNotify() override
    {
        m_scan.Begin(*this);
        if (m_scan.Stop()) return true;
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i)
            if (!m_scan.Failed(i)) BootAreasCheck(i);
        if (m_scan.Stop()) return true;
        MapBlocks();
        return BMPBufferGenerate();
    }

    uint32_t* m_blk_tbl[MAX_SOCKET_NUM] = {};  // per socket, device block of each boot-area block
    uint32_t m_img1_pad = 0;
    uint32_t m_img2_pad = 0;
    uint32_t m_img1_start = 0;
    uint32_t m_img2_start = 53;
    uint32_t m_fs_start = 165;
    uint32_t m_img1_blocks = 52;
    uint32_t m_img2_blocks = 56;
    const char* m_opt_img1_start = "TI Parition: 1st Image Start Block";
    const char* m_opt_img2_start = "TI Partition: 2nd Image Start Block";
    const char* m_opt_fs_start = "TI Partition: FS Image Start Block";
    const char* m_opt_img1_blocks = "TI Partition: 1st Image Code Size (blocks)";
    const char* m_opt_img2_blocks = "TI Partition: 2nd Image Code Size (blocks)";

protected:
    const Rules& RulesGet() const override
    {
        static constexpr Rules kRules = {.file = kFile, .own_reserve = false, .checks_after_map = true};
        return kRules;
    }

    void OwnSetUp() override
    {
        m_img1_start = 0;
        m_img2_start = 53;
        m_fs_start = 165;
        m_img1_blocks = 52;
        m_img2_blocks = 56;
        m_prog_api->SFValueGet(m_opt_img1_start, &m_img1_start);
        m_prog_api->SFValueGet(m_opt_img2_start, &m_img2_start);
        m_prog_api->SFValueGet(m_opt_fs_start, &m_fs_start);
        m_prog_api->SFValueGet(m_opt_img1_blocks, &m_img1_blocks);
        m_prog_api->SFValueGet(m_opt_img2_blocks, &m_img2_blocks);
        char text[80];
        std::snprintf(text, sizeof text, "1st ptn, start at blk #%d, total #%d blks\n", int(m_img1_start),
                      int(m_img1_blocks));
        m_prog_api->Post2EvtLog(text);
        std::snprintf(text, sizeof text, "2nd ptn, start at blk #%d, total #%d blks\n", int(m_img2_start),
                      int(m_img2_blocks));
        m_prog_api->Post2EvtLog(text);
        std::snprintf(text, sizeof text, "FFX ptn, start at blk #%d\n", int(m_fs_start));
        m_prog_api->Post2EvtLog(text);
        if (!(m_img1_start < m_img2_start && m_img2_start < m_fs_start))
            ExcErrorMsg(553, __LINE__, kFile, "Image 1 followed by 2 then File System");
        // Each image within its area, and a file-system area below the reserve.
        if (uint64_t(m_img1_start) + m_img1_blocks > m_img2_start) Invalid(m_opt_img1_blocks, __LINE__);
        if (uint64_t(m_img2_start) + m_img2_blocks > m_fs_start) Invalid(m_opt_img2_blocks, __LINE__);
        const int64_t top =
            int64_t(m_img_blocks < m_dev_blocks ? m_img_blocks : m_dev_blocks) - m_blk_bad_max;
        if (int64_t(m_fs_start) >= top) Invalid(m_opt_fs_start, __LINE__);
        m_img1_pad = m_img2_start - m_img1_start - m_img1_blocks;
        m_img2_pad = m_fs_start - m_img2_start - m_img2_blocks;

        for (auto& t : m_blk_tbl)
            if (t == nullptr)
                t = static_cast<uint32_t*>(
                    HostAllocZeroed(m_dev_blocks * 4, "the block tables", __LINE__, kFile));
        // The padding is never programmed.
        for (uint32_t b = m_img1_start + m_img1_blocks; b < m_img2_start; ++b) BlockSectorSet(b, false);
        for (uint32_t b = m_img2_start + m_img2_blocks; b < m_fs_start; ++b) BlockSectorSet(b, false);
    }

    uint32_t FrontBlocks() const override { return m_fs_start; }
    uint32_t FrontTranslate(uint32_t dut, uint32_t logical) override { return m_blk_tbl[dut][logical]; }

    // The file-system area's own reserve rule: 3/128 of it.
    uint32_t FsBlocks() const { return m_dev_blocks - m_fs_start; }
    uint32_t HeaderA() const override { return FsBlocks() - ((3 * FsBlocks()) >> 7); }
    uint32_t HeaderE() const override { return (3 * FsBlocks()) >> 7; }

    void SocketMapBuild(uint32_t dut, uint32_t* map) override
    {
        uint32_t used = 0, next = 0;
        if (!TopWalk(dut, map, used, next)) return;
        ReplacementPass(dut, map, used, next, m_fs_start, [this](uint32_t bad) {
            uint32_t v = bad - m_fs_start;
            InsertParityBit(v, 1, 31);
            return v;
        });
    }

private:
    [[noreturn]] static void Invalid(const char* option, uint16_t line)
    {
        char text[96];
        std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", option);
        ExcErrorMsg(553, line, kFile, text);
    }

    uint32_t CountIn(uint32_t dut, uint32_t from, uint32_t to) const
    {
        uint32_t q = 0;
        const uint32_t n = repl::Listed(*this, dut);
        for (uint32_t j = 0; j < n; ++j)
            if (m_bb_list[dut][j].block >= from && m_bb_list[dut][j].block < to) ++q;
        return q;
    }

    bool IsListed(uint32_t dut, uint32_t b) const { return CountIn(dut, b, b + 1) != 0; }

    // Each boot image's bad blocks must fit its padding; the blocks in front of image 1 have none.
    void BootAreasCheck(uint32_t i)
    {
        char text[112];
        const char* fmt =
            "There are too many bad blocks in %s on the device need:%d blocks of padding on DUT%d \n";
        if (CountIn(i, 0, m_img1_start) > 0)
            std::snprintf(text, sizeof text, fmt, "front of Image 1", 0, int(SocketNumChange(i + 1)));
        else if (CountIn(i, 0, m_img2_start) > m_img1_pad)
            std::snprintf(text, sizeof text, fmt, "Image 1", int(m_img1_pad), int(SocketNumChange(i + 1)));
        else if (CountIn(i, m_img2_start, m_fs_start) > m_img2_pad)
            std::snprintf(text, sizeof text, fmt, "Image 2", int(m_img2_pad), int(SocketNumChange(i + 1)));
        else
            return;
        m_scan.Fail(*this, i, text);
    }

    // The boot areas of every socket still served: each region from its own start, passing over
    // the listed bad blocks; padding blocks get 0.
    void MapBlocks()
    {
        const uint32_t regions[3][2] = {{0, m_img1_start},
                                        {m_img1_start, m_img1_start + m_img1_blocks},
                                        {m_img2_start, m_img2_start + m_img2_blocks}};
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
            if (m_scan.Failed(i)) continue;
            uint32_t* t = m_blk_tbl[i];
            for (uint32_t l = 0; l < m_fs_start; ++l) t[l] = 0;
            for (const auto& r : regions) {
                uint32_t d = r[0];
                for (uint32_t l = r[0]; l < r[1]; ++l) {
                    while (IsListed(i, d)) ++d;
                    t[l] = d++;
                }
            }
        }
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "TI X-Loader and FFX3.0",
                                                         .BBUniqueID = 141,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_TI_XL_FFX3::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// The areas follow one another: image 1, its padding, image 2, its padding, the file system, and
// the reserve (the maximum of bad blocks) at the top; bad blocks in an image take its padding.
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "TI Parition: 1st Image Start Block",
     .Absent = "0",
     .Accepted = "below the 2nd image's start; otherwise the job stops with 553",
     .HasDefault = true},
    {.Name = "TI Partition: 2nd Image Start Block",
     .Absent = "53",
     .Accepted =
         "at least the 1st image's start plus its size, and below the file system's start; otherwise the job "
         "stops with 553",
     .HasDefault = true,
     .Default = 53},
    {.Name = "TI Partition: FS Image Start Block",
     .Absent = "165",
     .Accepted =
         "at least the 2nd image's start plus its size, and below the image's blocks less the maximum of bad "
         "blocks (below 1968 for a whole-device image); otherwise the job stops with 553",
     .HasDefault = true,
     .Default = 165},
    {.Name = "TI Partition: 1st Image Code Size (blocks)",
     .Absent = "52",
     .Accepted = "at most the 2nd image's start less the 1st's; otherwise the job stops with 553",
     .HasDefault = true,
     .Default = 52},
    {.Name = "TI Partition: 2nd Image Code Size (blocks)",
     .Absent = "56",
     .Accepted = "at most the file system's start less the 2nd image's; otherwise the job stops with 553",
     .HasDefault = true,
     .Default = 56}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 141, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
