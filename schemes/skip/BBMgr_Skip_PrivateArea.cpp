// Scheme "Skip Bad Blocks within PrivateArea" (ID 107): the linear skip from block 0 over the whole
// device, with the image cut to the size of the private area the job gives.
#include "bbm/BadBlockMgr.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_PrivateArea";

class BBMgr_Skip_PRA : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_Skip_PRA>(params); }

    void Initialize() override
    {
        dbgprintf("BBMgr_Skip_PRA::Initialize ()\n");
        BadBlockMgr::Initialize();
        if (m_spare_words != 64)
            ExcErrorMsg(553, __LINE__, kFile, "Only Large page devices supportted by this BBM now");
        uint32_t v = 0;
        if (!m_prog_api->SFValueGet("Blocks of Private Area", &v))
            ExcErrorMsg(553, __LINE__, kFile, "Missed Special Feature 'Blocks of Private Area'");
        if (v > m_dev_blocks - m_blk_bad_max)
            ExcErrorMsg(553, __LINE__, kFile, "the value of 'Blocks of Private Area' is over range!");
        m_pra_blocks = v;
        dbgprintf("Blocks of Private Area=#%d\n", int(m_pra_blocks));
    }
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override { BlockNumTranslate(block, phys, 0); }
    uint32_t NumBlocksProgGet() override { return m_img_blocks < m_pra_blocks ? m_img_blocks : m_pra_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    ~BBMgr_Skip_PRA() override { dbgprintf("BBMgr_Skip_PRA: dtor\n"); }

    virtual void BlockNumTranslate(uint32_t block, uint32_t phys[4], uint32_t start)
    {
        SkipTranslate(block, phys, start, 0xF, __LINE__, kFile);
    }

    uint32_t m_pra_blocks = 0;
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip Bad Blocks within PrivateArea",
                                                         .BBUniqueID = 107,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_PRA::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

constexpr BadBlockMgr::BB_OPTION_NOTE kOptions[] = {
    {.Name = "Blocks of Private Area",
     .Accepted =
         "0 to the device's blocks less its maximum of bad blocks (0-1968), the image cut to this many "
         "blocks; larger values stop the job with 553"}};
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {.BBUniqueID = 107, .Options = kOptions};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;

}  // namespace
