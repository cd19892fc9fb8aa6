// Scheme "BBM_ReadBack" (ID 140), for jobs that read a device into an image: a window of device
// blocks is read into the same image positions, or moved to the start of the image, and blocks
// listed bad are left out unless the job asks to read them too. Nothing is skipped and no socket
// is failed for bad blocks.
#include <cstdio>
#include <string>

#include "bbm/BadBlockMgr.h"
#include "bbm/PartitionMap.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_ReadBack";

class BBMgr_ReadBack : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_ReadBack>(params); }

    void Initialize() override
    {
        const std::string bang(58, '!');
        Log("BBMgr_ReadBack::Initialize()\n");
        Log(("\n" + bang + "\n").c_str());
        Log("This BBM can only be used for 'Load Master' or 'Read Job'\n");
        Log("If you machine get dead while read or verify, Please ask Tessaryn Algo Engineer\n");
        Log("wether the algo had handled the NULL return of data_p of PageDataGet() and PageDataGetRead() "
            "properly\n");
        Log("\nAnd, it's prefered to close the 'partial download' feature\n");
        Log((bang + "\n\n").c_str());

        BadBlockMgr::Initialize();

        const uint32_t fit = m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
        m_read_bad = false;
        m_move_blocks = false;
        m_read_from = 0;
        m_read_total = fit;
        m_default_mark = true;
        HostFree(m_special_bbmark);  // a new Initialize builds its own descriptor
        m_special_bbmark = nullptr;

        uint32_t v = 0;
        if (Option("BBM RB: Read Bad Blocks", v)) m_read_bad = v != 0;
        if (Option("BBM RB: Move Read Blocks", v)) m_move_blocks = v != 0;
        if (Option("BBM RB: Read Chip Blocks From", v))
            m_read_from = v < (m_move_blocks ? m_dev_blocks : m_read_total) ? v : 0;
        if (Option("BBM RB: Total Read Blocks", v)) {
            if (m_move_blocks) {
                const bool fits = v != 0 && v <= m_img_blocks && uint64_t(m_read_from) + v <= m_dev_blocks;
                m_read_total = fits ? v : m_dev_blocks - m_read_from;
                if (m_read_total > m_img_blocks) m_read_total = m_img_blocks;
            } else {
                const bool fits = v != 0 && uint64_t(m_read_from) + v <= m_read_total;
                m_read_total = fits ? v : m_read_total - m_read_from;
            }
        }
        // A moved window never reaches past the device's last block.
        if (m_move_blocks && m_read_total > m_dev_blocks - m_read_from)
            m_read_total = m_dev_blocks - m_read_from;

        if (Option("BBM RB: BB Mark Style", v)) {
            m_default_mark = v == 0;
            if (v != 0) MarkDescriptorBuild(v);
        }

        Log("\nAccording the default settings and/or the special feature settings, \n");
        Log("This BBM will work as below information: \n");
        if (m_read_bad) {
            Log("As enabled to read the bad block, Please pay attention to the below settings:\n");
            Log("___1st, If it's a OneNand device, please disable the 'Spare Area' and 'Hardware ECC';\n");
            Log("___2nd, Verify may have errors because of the error-bits;\n\n");
        }
        const int first = int(m_read_from);
        const int last = int(m_read_from + m_read_total - 1);
        char text[160];
        std::snprintf(
            text, sizeof text,
            "Only blocks #%dth ~ #%dth of the chip will be read and other location of the image file is "
            "meaningless\n",
            first, last);
        Log(text);
        if (m_move_blocks)
            std::snprintf(
                text, sizeof text,
                "#%dth ~ #%dth blocks of the chip will located from 0th ~ #%dth blocks of the image file.\n",
                first, last, int(m_read_total - 1));
        else
            std::snprintf(
                text, sizeof text,
                "#%dth ~ #%dth blocks of the chip will located at the same location of the image file.\n",
                first, last);
        Log(text);
        Log("\nPlease Note that this BBM may automatically adjust some parameters if you settings had been "
            "over "
            "range!\n");
    }

    // Window translation: the same block (moved by the window start); a socket on which the
    // device block is listed bad reads device block 0 instead, whose data are dropped.
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override
    {
        const uint32_t dev = DeviceBlock(block);
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) phys[s] = dev;
        if (m_read_bad) return;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!ListedBad(s, dev)) continue;
            phys[s] = 0;
            dbgprintf("BlockNumTranslate Bad block at dut #%d, block #%d\n", int(s), int(dev));
        }
    }
    uint32_t NumBlocksProgGet() override
    {
        if (m_move_blocks) return m_read_total;
        return m_dev_blocks < m_img_blocks ? m_dev_blocks : m_img_blocks;
    }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Program and verify see the window as a read does.
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override
    {
        mode = DATA_MODE_ALL_DUTS;
        uint8_t* p = nullptr;
        PageDataGetRead(block, page, p, win);
        for (int s = 0; s < 4; ++s) data[s] = p;
    }
    void PageDataGetRead(uint32_t block, uint32_t page, uint8_t*& data, ImagePageInfo& win) override
    {
        data = WindowPage(block, page, win);
        if (!m_move_blocks &&
            (block < m_read_from || uint64_t(block) >= uint64_t(m_read_from) + m_read_total)) {
            data = nullptr;
            if (page == 0) dbgprintf("PageDataGetRead Block #%d over range A\n", int(block));
        } else if (m_move_blocks && block >= m_read_total) {
            data = nullptr;
            if (page == 0) dbgprintf("PageDataGetRead Block #%d over range B\n", int(block));
        }
        if (m_read_bad || data == nullptr) return;
        const uint32_t dev = DeviceBlock(block);
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (!ListedBad(s, dev)) continue;
            data = nullptr;  // a block bad on any socket is left out for all
            if (page == 0) dbgprintf("PageDataGetRead Bad block at dut #%d, block #%d\n", int(s), int(dev));
            return;
        }
    }
    bool BadBlocksReadNotify() override { return false; }
    bool HasSpecialBBmark() override { return !m_default_mark; }
    uint16_t* GetSpecialBBmark() override { return m_special_bbmark; }
    ~BBMgr_ReadBack() override
    {
        dbgprintf("BBMgr_ReadBack: dtor\n");
        HostFree(m_special_bbmark);
        m_special_bbmark = nullptr;
    }

    bool m_read_bad = false;
    bool m_move_blocks = false;
    uint32_t m_read_from = 0;
    uint32_t m_read_total = 0;
    bool m_default_mark = true;
    uint16_t* m_special_bbmark = nullptr;

private:
    void Log(const char* text) { m_prog_api->Post2EvtLog(text); }
    bool Option(const char* key, uint32_t& v) { return m_prog_api->SFValueGet(key, &v); }

    // Image page (block, page) in the host's window; a page not wholly inside it raises 40.
    uint8_t* WindowPage(uint32_t block, uint32_t page, const ImagePageInfo& win) const
    {
        const uint64_t bytes = m_page_sz_bytes;
        const uint64_t o = (uint64_t(block) * m_pages_per_blk + page) * bytes;  // below 2^64
        if (win.beg_data_p == nullptr || win.end_data_p == nullptr || win.end_data_p < win.beg_data_p)
            ExcErrorMsg(40, __LINE__, kFile, nullptr);
        const uint64_t winOff = win.Offset();
        const uint64_t winLen = uint64_t(win.end_data_p - win.beg_data_p) + 1;
        if (o < winOff || o - winOff > winLen || winLen - (o - winOff) < bytes)
            ExcErrorMsg(40, __LINE__, kFile, nullptr);
        return win.beg_data_p + (o - winOff);
    }

    // The device block that logical block `block` reads: the lists hold device blocks.
    uint32_t DeviceBlock(uint32_t block) const { return m_move_blocks ? block + m_read_from : block; }

    bool ListedBad(uint32_t dut, uint32_t block) const
    {
        if (m_bb_list[dut] == nullptr) return false;
        const uint32_t listed = m_bb_listed[dut] <= m_blk_bad_max ? m_bb_listed[dut] : m_blk_bad_max + 1;
        for (uint32_t k = 0; k < listed; ++k)
            if (m_bb_list[dut][k].block == block) return true;
        return false;
    }

    // Spare words 0 to location - 1 are not part of the mark, word `location` is compared as the
    // style code says, and the words after it end the descriptor.
    void MarkDescriptorBuild(uint32_t style)
    {
        uint32_t location = 0;
        if (!Option("BBM RB: BB Mark Location", location))
            ExcErrorMsg(553, __LINE__, kFile, "'BBM RB: BB Mark Location' missed");
        if (location >= m_spare_words)
            ExcErrorMsg(553, __LINE__, kFile, "'BBM RB: BB Mark Location' has bad value");
        const uint64_t bytes = 2 * uint64_t(m_spare_words) + 20;
        if (bytes > 0xFFFFFFFFu) AllocFailed("the bad block mark descriptor", __LINE__, kFile);
        auto* d = static_cast<uint16_t*>(
            HostAllocZeroed(uint32_t(bytes), "the bad block mark descriptor", __LINE__, kFile));
        m_special_bbmark = d;
        d[location] = uint16_t(style);
        for (uint32_t i = location + 1; i <= m_spare_words; ++i) d[i] = partition::kMarkEnd;
        char text[96];
        std::snprintf(text, sizeof text, "BB mark located at #%dth of spare area, style is 0x%X\n",
                      int(location), unsigned(style));
        Log(text);
    }
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "BBM_ReadBack",
                                                         .BBUniqueID = 140,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_ReadBack::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "BBM RB: Read Bad Blocks",
     .Absent = "0 (blocks listed bad on any socket give no data)",
     .Accepted = "0 off, any other value on: bad blocks are read like the others",
     .HasDefault = true},
    {.Name = "BBM RB: Move Read Blocks",
     .Absent = "0 (the window's blocks keep their places in the image)",
     .Accepted = "0 off, any other value on: the window's first block goes to image block 0",
     .HasDefault = true},
    {.Name = "BBM RB: Read Chip Blocks From",
     .Absent = "0 (the window starts at the device's first block)",
     .Accepted = "the window's first device block; one at or past the device's end (moved) or the image's "
                 "(in place) gives 0",
     .HasDefault = true},
    {.Name = "BBM RB: BB Mark Style",
     .Absent = "0 (the engine's own bad-block marks)",
     .Accepted = "0, or how the factory scan compares the mark at \"BBM RB: BB Mark Location\": 1 or 2 whole "
                 "word, 3 or 4 low byte, 5 or 6 high byte; other values find no marks",
     .HasDefault = true},
    {.Name = "BBM RB: BB Mark Location",
     .Accepted =
         "spare byte of the mark, 0-63, read when \"BBM RB: BB Mark Style\" is not 0; absent or larger "
         "stops the job with 553"},
    {.Name = "BBM RB: Total Read Blocks",
     .Absent = "the image's blocks, at most the device's (moved: at most up to the device's end)",
     .Accepted =
         "the window's blocks; 0, or a window past the image or the device, gives as many as fit after "
         "its start"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 140, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
