// Scheme "EMP File System for SDKR2A" (ID 146): the linear skip from block 0 on every socket; the
// file system's MBBS and IFBS blocks (device blocks 0 and 1) must be good, and the factory mark is
// read at spare positions 0, 1 and 5 through a special bad-block-mark descriptor.
#include <cstdio>

#include "bbm/LinearSkip.h"
#include "bbm/PartitionMap.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "BBMgr_EMP_SDKR2A";
constexpr uint32_t kEntries = 9;  // entries 7 and 8 are allocated but never used

class BBMgr_EMP_SDKR2A : public BBMgr_LinearSkip {
public:
    using BBMgr_LinearSkip::BBMgr_LinearSkip;
    const char* SkipFile() const override { return kFile; }
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params)
    {
        return PoolConstruct<BBMgr_EMP_SDKR2A>(params);
    }

    // The descriptor is built once per object; a repeated Initialize keeps it.
    void Initialize() override
    {
        BadBlockMgr::Initialize();
        if (m_special_bbmark != nullptr) return;
        if (m_dev_word_size != 1 && m_dev_word_size != 2)
            ExcErrorMsg(553, __LINE__, kFile, "device\tdata width specified niether 16\tnor\t8!?");
        uint16_t* d = static_cast<uint16_t*>(
            HostAllocZeroed(kEntries * sizeof(uint16_t), "the bad block mark descriptor", __LINE__, kFile));
        m_special_bbmark = d;
        d[0] = partition::kMarkLowAnd;
        d[1] = partition::kMarkLowAnd;
        d[5] = partition::kMarkLowAnd;
        d[6] = partition::kMarkEnd;
    }
    // The framework's checks, then every listed block 0 (MBBS) or 1 (IFBS) fails its socket.
    bool BadBlocksReadNotify() override
    {
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        bool stop = false;
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
            for (uint32_t k = 0; k < m_bb_listed[i]; ++k) {
                const uint32_t e = m_bb_list[i][k].block;
                if (e > 1) continue;
                char text[48];
                std::snprintf(text, sizeof text,
                              e == 0 ? "\tMBBS block of DUT%d\tis bad\n" : "\tIFBS block of DUT%d\tis bad\n",
                              int(i + 1));
                m_prog_api->Post2EvtLog(text);
                if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(6), uint8_t(1u << i), 0, 0))
                    stop = true;
            }
        }
        return stop;
    }
    bool HasSpecialBBmark() override { return true; }
    uint16_t* GetSpecialBBmark() override { return m_special_bbmark; }
    ~BBMgr_EMP_SDKR2A() override
    {
        dbgprintf("BBMgr_EMP_SDKR2A:\tdtor\n");
        HostFree(m_special_bbmark);
        m_special_bbmark = nullptr;
    }

    uint16_t* m_special_bbmark = nullptr;
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "EMP File System for SDKR2A",
                                                         .BBUniqueID = 146,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_EMP_SDKR2A::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;

}  // namespace
