// Scheme "Magellan Navigation large blocks" (ID 150): the linear skip from block 0 on every socket,
// with a special bad-block-mark descriptor that takes spare byte 5 alone as the factory mark.
#include "bbm/LinearSkip.h"
#include "bbm/PartitionMap.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_Magellan_Nav_Skip";
constexpr uint32_t kEntries = 64;  // fixed length, whatever the spare-area size

class BBMgr_Magellan_Nav_Skip : public BBMgr_LinearSkip {
public:
    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override { return kFile; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_Magellan_Nav_Skip>(params);
    }

    // The descriptor is built once per object; a repeated Initialize keeps it.
    void Initialize() override
    {
        if (m_special_bbmark == nullptr) {
            if (m_dev_word_size != 1)
                ExcErrorMsg(553, __LINE__, kFile, "device data width specified niether 16 nor 8!?");
            m_special_bbmark = partition::MarkDescriptorAlloc(*this, kEntries, kFile);
            m_special_bbmark[5] = partition::kMarkLowAnd;
        }
        BadBlockMgr::Initialize();
    }
    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_special_bbmark; }
    ~BBMgr_Magellan_Nav_Skip() override
    {
        dbgprintf("BBMgr_Magellan_Nav_Skip: dtor\n");
        HostFree(m_special_bbmark);
        m_special_bbmark = nullptr;
    }

    uint16_t* m_special_bbmark = nullptr;
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {
    .BBSchemeName = "Magellan Navigation large blocks",
    .BBUniqueID = 150,
    .BBFileName = kFile,
    .fpBBSchemeCtr = &BBMgr_Magellan_Nav_Skip::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
