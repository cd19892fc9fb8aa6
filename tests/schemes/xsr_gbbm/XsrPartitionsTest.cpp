// What the XSR schemes (IDs 77, 262 and 172) share: the partition list read up to the first
// missing key, whose raise is caught and leaves no trace but the two event-log lines, while every
// other raise passes on; the entry count of the partition page per scheme; starts and lengths in
// bytes; the settings refused before the lists are made.
#include <functional>

#include "schemes/xsr_gbbm/BBMgr_ADI_XSR.h"
#include "schemes/xsr_gbbm/BBMgr_Samsung_GBBM2_XSR.h"
#include "XsrSupport.h"

using namespace xsrtest;

namespace {

// How a test reads a scheme's partition state.
struct Scheme {
    uint32_t id;
    bool countsStarts;  // 1 + the partitions with a start, at most the partitions read (else: read)
    std::function<uint32_t(BadBlockMgr*)> entries;
    std::function<const gbbm::PartEntry*(BadBlockMgr*)> table;
    std::function<const uint32_t*(BadBlockMgr*)> ids;  // the ID slots
};

template <class T>
Scheme Of(uint32_t id, bool countsStarts, const uint32_t* (*ids)(T*))
{
    return {id, countsStarts, [](BadBlockMgr* m) { return uint32_t(dynamic_cast<T*>(m)->m_partition_num); },
            [](BadBlockMgr* m) -> const gbbm::PartEntry* { return dynamic_cast<T*>(m)->m_part_table; },
            [ids](BadBlockMgr* m) { return ids(dynamic_cast<T*>(m)); }};
}

std::vector<Scheme> Schemes()
{
    return {
        Of<BBMgr_GBBM2_PIA_RFS121>(77, true, [](BBMgr_GBBM2_PIA_RFS121* s) -> const uint32_t* { return s->m_part_ID; }),
        Of<BBMgr_Samsung_GBBM2_XSR>(
            262, true, [](BBMgr_Samsung_GBBM2_XSR* s) -> const uint32_t* { return s->m_dwDevicePartitionID; }),
        Of<BBMgr_ADI_XSR>(172, false, [](BBMgr_ADI_XSR* s) -> const uint32_t* { return s->m_part_ID; }),
    };
}

std::vector<Part> Parts(uint32_t n, uint32_t firstStart)
{
    std::vector<Part> v;
    for (uint32_t k = 0; k < n; ++k) v.push_back({0x100 + k, 0x10 + k, k == 0 ? firstStart : 64 * k, 32 + k});
    return v;
}

class PartitionList : public XsrTest {};

TEST_F(PartitionList, EndsAtTheFirstMissingKey)
{
    struct Row {
        const char* name;
        std::vector<Part> parts;
        std::vector<const char*> present;  // keys of the next partition that the job does have
        uint32_t read;
        uint32_t entriesByStarts;  // IDs 77 and 262
        std::vector<std::string> log;
    };
    const Row rows[] = {
        {"\"Partition 4 ID\" missing",
         Parts(3, 0),
         {},
         3,
         3,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =  102, Attribute =   12, Start =   80, m_Length =   22, \n"}},
        {"\"Partition 2 Start\" missing after ID and Attribute",
         Parts(1, 7),
         {"ID", "Attribute"},
         1,
         1,  // 1 + 1, capped at the one read
         {"Partition info number is 1 \n",
          "Last partition info = 1, ID =  100, Attribute =   10, Start =    7, m_Length =   20, \n"}},
        {"all 31 present, every start set", Parts(31, 3), {}, 31, 31, {}},
        {"partition 1 missing",
         {},
         {},
         0,
         0,
         {"Partition info number is 0 \n",
          "Last partition info = 0, ID =    0, Attribute =    0, Start =    0, m_Length =    0, \n"}},
        {"partition 1 at 0, partitions 2 to 5 set",
         Parts(5, 0),
         {},
         5,
         5,
         {"Partition info number is 5 \n",
          "Last partition info = 5, ID =  104, Attribute =   14, Start =  100, m_Length =   24, \n"}},
        {"partitions 1 and 2 at 0, partition 3 set",
         {{1, 1, 0, 9}, {2, 2, 0, 9}, {3, 3, 9, 9}},
         {},
         3,
         2,
         {"Partition info number is 3 \n",
          "Last partition info = 3, ID =    3, Attribute =    3, Start =    9, m_Length =    9, \n"}},
    };
    for (const Scheme& sch : Schemes())
        for (const Row& r : rows) {
            SCOPED_TRACE(std::to_string(sch.id) + ": " + r.name);
            Job(kShort, r.parts);
            const std::string next = "Partition " + std::to_string(r.parts.size() + 1);
            for (const char* f : r.present) rig.host.OptionSet(next + " " + f, 0xABC);
            auto* s = Build(sch.id);
            rig.host.EventLogClear();
            NoRaise([&] { s->Initialize(); });
            EXPECT_TRUE(rig.host.RaisedErrors().empty());
            const std::vector<std::string> first(Log().begin(), Log().begin() + long(std::min<size_t>(2, Log().size())));
            if (r.log.empty()) {
                EXPECT_EQ(std::count_if(Log().begin(), Log().end(),
                                        [](const std::string& l) { return l.find("Partition info") != std::string::npos ||
                                                                          l.find("Last partition") != std::string::npos; }),
                          0);
            } else {
                EXPECT_EQ(first, r.log);
            }
            EXPECT_EQ(sch.entries(mgr), sch.countsStarts ? r.entriesByStarts : r.read);
            EXPECT_NE(sim::ose::DebugOutput().find("m_partition_num = " + std::to_string(sch.entries(mgr)) + "\n"),
                      std::string::npos);
            // The values of an incomplete partition stay in its slot; nothing after it is read.
            if (!r.present.empty()) {
                EXPECT_EQ(sch.ids(mgr)[r.read], 0xABCu);
            }
            // The job goes on: areas set, control blocks placed.
            EXPECT_EQ(s->m_usRBAStartNo, 20u);
            EXPECT_FALSE(bbmtest::Scan(*s, {}));
        }
}

// A raise while a key the job has is read is not the end of the list: it leaves Initialize.
TEST_F(PartitionList, ARaiseForAPresentKeyPassesThrough)
{
    for (const Scheme& sch : Schemes()) {
        Job(kShort, Parts(3, 0));
        auto* s = Build(sch.id);
        bool raised = false;
        rig.host.on_option_read = [&](const char* name, bool, bool found) {
            if (found && !raised && std::string(name) == "Partition 2 Start") {
                raised = true;
                rig.host.ExceptionThrow(39, 7, "HostOptions", "option store fault");
            }
        };
        rig.host.EventLogClear();
        const auto e = Raised([&] { s->Initialize(); });
        rig.host.on_option_read = nullptr;
        EXPECT_EQ(e.code, 39u) << sch.id;
        EXPECT_EQ(e.text, "option store fault") << sch.id;
        EXPECT_TRUE(Log().empty()) << sch.id;
    }
}

TEST_F(PartitionList, StartsAndLengthsInBytes)
{
    struct Row {
        uint32_t units;
        Part want;
    };
    // 64 pages of 2048 main bytes: blocks of 131072 bytes.
    for (const Scheme& sch : Schemes())
        for (const Row& r : {Row{0, {5, 6, 262144, 200000}}, Row{1, {5, 6, 2, 1}}, Row{131072, {5, 6, 2, 1}}}) {
            Job(kShort, {{5, 6, 262144, 200000}, {7, 8, 131071, 131072}});
            rig.host.OptionSet("Partition Table Format start size", r.units);
            auto* s = Init(sch.id);
            ASSERT_FALSE(bbmtest::Scan(*s, {}));
            const gbbm::PartEntry& e = sch.table(mgr)[0];
            EXPECT_EQ((std::vector<uint32_t>{e.id, e.attribute, e.start, e.length}),
                      (std::vector<uint32_t>{r.want.id, r.want.attribute, r.want.start, r.want.length}))
                << sch.id << " units " << r.units;
        }
}

// The key is read for each entry while the pages are built: without it the scan stops the job;
// without partitions it is never read.
TEST_F(PartitionList, ByteUnitsKeyMissing)
{
    for (const Scheme& sch : Schemes()) {
        Job(kShort, Parts(2, 0));
        rig.host.OptionErase("Partition Table Format start size");
        auto* s = Init(sch.id);
        const auto e = Raised([&] { bbmtest::Scan(*s, {}); });
        EXPECT_EQ(e.code, 553u) << sch.id;
        EXPECT_EQ(e.text, "Missing parameter: Partition Table Format start size") << sch.id;
        Job(kShort, {});
        rig.host.OptionErase("Partition Table Format start size");
        s = Init(sch.id);
        NoRaise([&] { EXPECT_FALSE(bbmtest::Scan(*s, {})); });
    }
}

// An RBA without room for the control blocks and page geometries without a control-page layout
// are refused before the bad-block lists are made.
TEST_F(PartitionList, RefusedBeforeTheLists)
{
    struct Row {
        uint32_t id;
        uint32_t rba;  // "RBA area: Number of blocks"
        Geometry g;
        uint32_t code;
        const char* text;
    };
    const Geometry narrow1024 = {2048, 64, 1024, 64, 8}, wide2048 = {2048, 64, 2048, 64, 16};
    const char* rbaText = "Invalid setting for \"RBA area: Number of blocks\"";
    const Row rows[] = {
        {77, 5, kThisDevice, 553, rbaText},           {262, 2, kThisDevice, 553, rbaText},
        {172, 5, kThisDevice, 553, rbaText},          {77, 2028, narrow1024, 552, "Not defined spare area."},
        {77, 2028, wide2048, 552, "Not defined spare area."},   {172, 2028, narrow1024, 552, "Not defined spare area."},
        {172, 2028, wide2048, 552, "Not defined spare area."},  {262, 2028, narrow1024, 552, "Not defined spare area."},
    };
    for (const Row& r : rows) {
        GeometrySet(r.g);
        Job();
        rig.host.OptionSet("RBA area: Number of blocks", r.rba);
        auto* s = Build(r.id);
        const auto e = Raised([&] { s->Initialize(); });
        EXPECT_EQ(e.code, r.code) << r.id << " " << r.text;
        EXPECT_EQ(e.text, r.text) << r.id;
        EXPECT_EQ(s->m_bb_list[0], nullptr) << r.id;
    }
}

}  // namespace
