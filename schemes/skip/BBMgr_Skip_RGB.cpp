// Scheme "Skip with Required Good Blocks" (ID 94): the linear skip from block 0 on every socket; the
// required good block area comes from the job's options, and a bad block inside it fails its socket
// while the factory scan reports it.
#include "bbm/LinearSkip.h"
#include "ose.h"
#include "schemes/skip/RequiredGoodArea.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_RGB";

class BBMgr_Skip_RGB : public BBMgr_LinearSkip {
public:
    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override { return kFile; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_Skip_RGB>(params); }

    void Initialize() override
    {
        dbgprintf("BBMgr_PalmMP::Initialize ()\n");
        BadBlockMgr::Initialize();
        if (m_spare_words != 64)
            ExcErrorMsg(553, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
        if (!m_prog_api->SFValueGet(m_spec_func_needed_good_blk_start, &m_req_good_start))
            ExcErrorMsg(553, __LINE__, kFile,
                        "Missed Special Feature 'Required good block area: Start block'");
        if (!m_prog_api->SFValueGet(m_spec_func_needed_good_blk_size, &m_req_good_count))
            ExcErrorMsg(553, __LINE__, kFile,
                        "Missed Special Feature 'Required good block area: Number of blocks'");
        dbgprintf("RequiredGood Block start=#%d, Number of Required good block=#%d\n", int(m_req_good_start),
                  int(m_req_good_count));
    }
    int ReportBadBlock(uint16_t dutMask, uint32_t block) override
    {
        return reqgood::ReportBadBlock(*this, m_req_good_start, m_req_good_count, "BBMgr_Skip_RGB", kFile,
                                       dutMask, block);
    }
    ~BBMgr_Skip_RGB() override { dbgprintf("BBMgr_Skip_RGB: dtor\n"); }

    uint32_t m_req_good_start = 0;
    uint32_t m_req_good_count = 0;
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip with Required Good Blocks",
                                                         .BBUniqueID = 94,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_RGB::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "Required good block area: Start block",
     .Accepted = "the area's first block; a bad block inside the area fails its socket as the factory scan finds it"},
    {.Name = "Required good block area: Number of blocks", .Accepted = "the area's blocks (0: no area)"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 94, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
