// The Mode4 / Mode5 list-page schemes: the linear skip shifted up by one block, and device block 0
// filled with a per-socket bad-block list page (a header text, the count plus one, the blocks as
// 16-bit little-endian numbers), unless the job reserves "device blocks offset" blocks below the
// image instead. The two schemes differ only in the format below.
#pragma once
#include "bbm/BBMgr_Skip.h"

struct ModeListFormat {
    const char* header;     // 13 ASCII characters at bytes 0-12
    uint32_t count_bytes;   // 1: count at byte 16; 2: u16 LE at bytes 16-17
    uint32_t list_from;     // byte of the first list entry
    bool switch_on_list;    // the list block is switched on for program, verify and erase
    const char* file;       // file name in raised errors
    const char* dtor_text;  // the destructor's debug line
};

// The option both schemes read, for their notes.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kModeListNotes[] = {
    {.Name = "device blocks offset",
     .Absent = "0 (device block 0 holds the bad-block list page, the image follows it)",
     .Accepted =
         "0 to the device's blocks less its maximum of bad blocks, less 1 (0-1967); other values stop the "
         "job with 553. Not 0: no list page; block 0 and the next this many good blocks stay unwritten "
         "and the image follows them",
     .HasDefault = true,
     .Default = 0}};

class ModeListPageSkip : public BBMgr_Skip {
public:
    ModeListPageSkip(const BB_SCHEME_PARAMS& p, const ModeListFormat& format);

    void Initialize() override;
    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    ~ModeListPageSkip() override;

    // Builds socket s's list page from its current list.
    void ListPageBuild(uint32_t s);
    uint32_t ListPageBytes() const { return m_dev_word_size * (m_page_size + m_spare_words); }

    const ModeListFormat& m_format;
    uint8_t* m_list_page[MAX_SOCKET_NUM];
    uint32_t m_blk_offset;
    uint16_t m_short_mask;  // sockets failed because their image does not fit on the device
};
