// "Skip ECC BL" (ID 261): the partition skip of "Skip with mixed ECC" for a boot loader that starts
// in page 0 of block 0 and finds the blocks after it through a map in that page. On every socket
// that page is the image's with main bytes 8-39 replaced by the low bytes of the socket's device
// blocks of logical blocks 1 to 32, and its spare area carries the SmartMedia code of each 256-byte
// chunk of the main area (E1, E0, E2 in spare bytes 4j to 4j + 2, the other spare bytes 0xFF).
#include <cstring>

#include "ecc/EccHammingSpare.h"
#include "schemes/partition_tables/SkipMixedEcc.h"

namespace {
constexpr const char* kFile = "BBMgr_Skip_ECC_BL";
constexpr BBMgr_QmpCopy::Rules kRules = SkipMixedEccRules(kFile, "BBMgr_Skip_ECC_BL: dtor\n");

constexpr uint32_t kMapBytes = 34;     // boot map buffer; bytes 0-31 are written
constexpr uint32_t kMapEntries = 32;   // logical blocks 1 to 32
constexpr uint32_t kMapAt = 8;         // main byte of the first entry
constexpr uint32_t kMainBytes = 2048;  // the layout: eight 256-byte chunks
constexpr uint32_t kChunkBytes = 256;
constexpr uint32_t kCodeSpare = 32;    // spare bytes the eight codes take

class BBMgr_Skip_ECC_BL : public BBMgr_QmpCopy {
public:
    explicit BBMgr_Skip_ECC_BL(const BB_SCHEME_PARAMS& p) : BBMgr_QmpCopy(p, kRules) {}
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) { return PoolConstruct<BBMgr_Skip_ECC_BL>(params); }
    ~BBMgr_Skip_ECC_BL() override
    {
        for (uint32_t s = 0; s < kSockets; ++s) {
            HostFree(m_boot_map[s]);
            HostFree(m_boot_page[s]);
            m_boot_map[s] = m_boot_page[s] = nullptr;
        }
    }

    void Initialize() override
    {
        // The eight codes and the map assume a 2048-byte main area and 32 spare bytes for the codes.
        if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes < kCodeSpare)
            ExcErrorMsg(553, __LINE__, kFile, "Page Size is not supported");
        BBMgr_QmpCopy::Initialize();
        for (uint32_t s = 0; s < kSockets; ++s) {
            if (m_boot_map[s] == nullptr)
                m_boot_map[s] = static_cast<uint8_t*>(HostAllocZeroed(kMapBytes, "the boot map", __LINE__, kFile));
            if (m_boot_page[s] == nullptr)
                m_boot_page[s] = static_cast<uint8_t*>(
                    HostAllocZeroed(m_page_buf_bytes + 100, "the boot page", __LINE__, kFile));
            std::memset(m_boot_map[s], 0xFF, kMapBytes);
            std::memset(m_boot_page[s], 0xFF, m_page_buf_bytes + 100);
        }
    }

    bool BadBlocksReadNotify() override
    {
        const bool stop = BBMgr_QmpCopy::BadBlocksReadNotify();
        mapblock();
        return stop;
    }

    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override
    {
        BBMgr_QmpCopy::PageDataGet(block, page, mode, data, win);
        if (block != 0 || page != 0) return;
        if (mode == DATA_MODE_ALL_DUTS)
            for (uint32_t s = 1; s < kSockets; ++s) data[s] = data[0];
        mode = DATA_MODE_PER_DUT;
        for (uint32_t s = 0; s < kSockets; ++s) {
            // A socket left out of the page stays out.
            if (data[s] == nullptr || m_boot_page[s] == nullptr) {
                data[s] = nullptr;
                continue;
            }
            uint8_t* p = m_boot_page[s];
            std::memset(p, 0xFF, m_page_buf_bytes);
            std::memcpy(p, data[s], m_mainarea_sz_bytes);
            std::memcpy(p + kMapAt, m_boot_map[s], kMapEntries);
            uint8_t* spare = p + m_mainarea_sz_bytes;
            for (uint32_t j = 0; j < kMainBytes / kChunkBytes; ++j) {
                uint8_t e[3];  // E0, E1, E2
                Compute256(p + j * kChunkBytes, e);
                spare[4 * j] = e[1];
                spare[4 * j + 1] = e[0];
                spare[4 * j + 2] = e[2];
            }
            data[s] = p;
        }
    }

    // The boot map of every socket from its table: the low byte of the device block of logical
    // blocks 1 to 32 (0xFF for one that no partition covers).
    int mapblock()
    {
        for (uint32_t s = 0; s < kSockets; ++s) {
            if (m_boot_map[s] == nullptr || m_block_map[s] == nullptr) continue;
            for (uint32_t i = 0; i < kMapEntries; ++i)
                m_boot_map[s][i] = i + 1 < m_dev_blocks ? uint8_t(m_block_map[s][i + 1]) : 0xFF;
        }
        return 1;
    }

    uint8_t* m_boot_map[kSockets] = {nullptr, nullptr, nullptr, nullptr};
    uint8_t* m_boot_page[kSockets] = {nullptr, nullptr, nullptr, nullptr};
};

constexpr BadBlockMgr::BB_SCHEME_REGISTRATION kScheme = {.BBSchemeName = "Skip ECC BL",
                                                         .BBUniqueID = 261,
                                                         .BBFileName = kFile,
                                                         .fpBBSchemeCtr = &BBMgr_Skip_ECC_BL::Construct};
const BadBlockMgr::BBSchemeRegistration<kScheme> kRegistration;
constexpr partition::KeySet kKeys = BBMgr_QmpCopy::KeysOf(kRules);
constexpr BadBlockMgr::BB_SCHEME_NOTES kNotes = {
    .BBUniqueID = 261, .OwnDataInSpareByte0 = true, .Options = partition::KeyNotes<kKeys>::kNotes};
const BadBlockMgr::BBSchemeNotesRegistration<kNotes> kNotesRegistration;
}  // namespace
