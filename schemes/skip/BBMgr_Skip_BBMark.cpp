// Scheme "Skip with Specail Bad Block Mark" (ID 60): the linear skip from block 0 on every socket,
// with a special bad-block-mark descriptor of 32 entries: spare positions 0 and 5 and the job's
// "Bad Block Marker Offset".
#include <string_view>

#include "bbm/LinearSkip.h"
#include "bbm/PartitionMap.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_BBMark";
constexpr uint32_t kEntries = 32;  // fixed length, whatever the spare-area size
constexpr const char* kOffsetKey = "Bad Block Marker Offset";

class BBMgr_Skip_BBMark : public BBMgr_LinearSkip {
public:
    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override { return kFile; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Skip_BBMark>(params);
    }

    // The descriptor is built once per object; a repeated Initialize keeps it.
    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (m_special_bbmark != nullptr) return;
        uint32_t offset = 0;
        SFValueGetPrivate(kOffsetKey, &offset, __LINE__, kFile);
        uint32_t masks = 0;
        if (!m_prog_api->SFValueGet("Bad Block Mark Masks", &masks)) masks = 0;
        // Everything is checked before the descriptor exists, so a refused set-up keeps none.
        if (offset >= kEntries)
            ExcErrorMsg(553, __LINE__, kFile, "Invalid setting for \"Bad Block Marker Offset\"");
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            ExcErrorMsg(553, __LINE__, kFile, "device data width specified niether 16 nor 8!?");

        uint16_t* d = partition::MarkDescriptorAlloc(*this, kEntries, kFile);
        m_special_bbmark = d;
        if (m_dev_word_size == 1) {
            d[0] = partition::kMarkLowAnd;
            for (uint32_t i = 1; i <= 4; ++i) d[i] = 0;
            d[5] = partition::kMarkLowAnd;
            d[offset] = partition::kMarkLowAnd;
        } else {
            // Whole word, low byte or high byte; any other Masks value sets no code.
            uint16_t code = 0;
            if (masks == 0) code = partition::kMarkWordAnd;
            if (masks == 1) code = partition::kMarkLowAnd;
            if (masks == 2) code = partition::kMarkHighAnd;
            if (code != 0) d[0] = d[5] = d[offset] = code;
            for (uint32_t i = 1; i <= 4; ++i) d[i] = 0;
        }
        d[kEntries - 1] = partition::kMarkEnd;
    }
    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_special_bbmark; }
    ~BBMgr_Skip_BBMark() override
    {
        dbgprintf("BBMgr_Skip_BBMark: dtor\n");
        HostFree(m_special_bbmark);
        m_special_bbmark = nullptr;
    }

    uint16_t* m_special_bbmark = nullptr;
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip with Specail Bad Block Mark",
                                                         .BBUniqueID = 60,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_BBMark::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

// The masks read as the partition schemes' mark options read them.
constexpr const BadBlockMgr::BB_OPTION_NOTE& kMasksNote = partition::kMarkOptionNotes[2];
static_assert(std::string_view(kMasksNote.Name) == "Bad Block Mark Masks");
constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = kOffsetKey,
     .Accepted = "0-31: a third spare byte where the factory scan reads a mark, besides bytes 0 and 5; other "
                 "values stop the job with 553"},
    kMasksNote};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 60, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
