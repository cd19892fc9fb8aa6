// Scheme registry: registration, listing, look-up by ID, construction of the job's scheme and the
// scheme objects' pool memory.
#include <cstdio>
#include <string>

#include "bbm/BBMgr_None.h"
#include "bbm/BBMgr_Skip.h"
#include "tests/bbm/BbmTestSupport.h"

using bbmtest::RegistrySnapshot;

namespace {

using Reg = BadBlockMgr::BB_SCHEME_REGISTRATION;
template <const Reg& R>
constexpr BadBlockMgr::QueryFn Query = &BadBlockMgr::BBSchemeRegistration<R>::QueryBBScheme;

constexpr Reg kNone = {"None", 0, "BBMgr_None", &BBMgr_None::Construct};
constexpr Reg kSkip = {"Skip Bad Blocks", 1, "BBMgr_Skip", &BBMgr_Skip::Construct};
// Another file registering the Skip constructor under its own ID and name.
constexpr Reg kAtmel = {"Skip with Atmel BBM Largepage", 181, "BBMgr_Skip_Atmel_Largepage",
                        &BBMgr_Skip::Construct};
// Two IDs sharing a display name.
constexpr Reg kSame1 = {"Skip with Partition style", 66, "BBMgr_Same1", &BBMgr_Skip::Construct};
constexpr Reg kSame2 = {"Skip with Partition style", 120, "BBMgr_Same2", &BBMgr_None::Construct};
constexpr Reg kNoCtr = {"No constructor", 77, "BBMgr_NoCtr", nullptr};
constexpr Reg kNoName = {nullptr, 78, "BBMgr_NoName", &BBMgr_Skip::Construct};

bool QueryNoFile(BadBlockMgr::BB_SUPPORT_QUERY_E q, void** out)
{
    return q != BadBlockMgr::BB_FILE_NAME && BadBlockMgr::BBSchemeQuery(kSkip, q, out);
}
bool QueryNothing(BadBlockMgr::BB_SUPPORT_QUERY_E, void**)
{
    return false;
}

class Registry : public bbmtest::SchemeTest {
protected:
    void Use(std::initializer_list<BadBlockMgr::QueryFn> entries)
    {
        RegistrySnapshot::Clear();
        for (auto q : entries) BadBlockMgr::AddBBScheme(q);
    }
    RegistrySnapshot snapshot;
};

TEST_F(Registry, QueryFunctionsAnswerTheFourQuestions)
{
    void* out = nullptr;
    auto q = Query<kAtmel>;
    ASSERT_TRUE(q(BadBlockMgr::BB_SCHEME_NAME, &out));
    EXPECT_STREQ(static_cast<const char*>(out), "Skip with Atmel BBM Largepage");
    ASSERT_TRUE(q(BadBlockMgr::BB_UNIQUE_ID, &out));
    EXPECT_EQ(BadBlockMgr::SlotToId(out), 181);
    ASSERT_TRUE(q(BadBlockMgr::BB_FILE_NAME, &out));
    EXPECT_STREQ(static_cast<const char*>(out), "BBMgr_Skip_Atmel_Largepage");
    ASSERT_TRUE(q(BadBlockMgr::BB_SCHEME_CTR, &out));
    EXPECT_EQ(BadBlockMgr::SlotToCtr(out), &BBMgr_Skip::Construct);
    EXPECT_FALSE(q(BadBlockMgr::BB_SUPPORT_QUERY_E(4), &out));
}

TEST_F(Registry, ListingFormat)
{
    Use({Query<kNone>, Query<kAtmel>, &QueryNoFile});
    sim::ose::DebugClear();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), 3);
    char line1[128], line2[128];
    std::snprintf(line1, sizeof line1, "    %-30s\tID=0x%2X  FileName=%-20s\n", "None", 0u, "BBMgr_None");
    std::snprintf(line2, sizeof line2, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                  "Skip with Atmel BBM Largepage", 181u, "BBMgr_Skip_Atmel_Largepage");
    EXPECT_EQ(std::string(line1),
              "    None                          \tID=0x 0  FileName=BBMgr_None          \n");
    EXPECT_EQ(sim::ose::DebugOutput(), std::string("Registered Bad Blocking schemes are:\n") + line1 + line2 +
                                           "Error querying BadBlocking Scheme\n");
}

TEST_F(Registry, ListingOfAFullRegistryLosesNoLine)
{
    Use({});
    for (int i = 0; i < BadBlockMgr::kMaxSchemes; ++i)
        EXPECT_EQ(BadBlockMgr::AddBBScheme(Query<kSkip>), i + 1);
    sim::ose::DebugClear();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), 256);
    const auto out = sim::ose::DebugOutput();
    size_t lines = 0;
    for (size_t p = out.find("Skip Bad Blocks"); p != std::string::npos;
         p = out.find("Skip Bad Blocks", p + 1))
        ++lines;
    EXPECT_EQ(lines, 256u);
}

TEST_F(Registry, RegistrationBeyond256IsRefused)
{
    Use({});
    for (int i = 0; i < BadBlockMgr::kMaxSchemes; ++i) BadBlockMgr::AddBBScheme(Query<kSkip>);
    sim::ose::DebugClear();
    EXPECT_EQ(BadBlockMgr::AddBBScheme(Query<kAtmel>), -1);
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, 256);
    EXPECT_EQ(sim::ose::DebugOutput(), "BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #256\n");
    BadBlockMgr::QueryFn q = nullptr;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(181, &q));
}

TEST_F(Registry, NullEntryIsAnAssertion)
{
    Use({Query<kNone>, nullptr});
    auto e = Raised([] { BadBlockMgr::GetAllBBSchemes(); });
    EXPECT_EQ(e.code, 32u);
    EXPECT_EQ(e.text, "assert failed: fpQuery!=NULL");
}

TEST_F(Registry, LookUpByIdAndName)
{
    Use({Query<kNone>, Query<kSkip>, Query<kSame1>, Query<kSame2>});
    BadBlockMgr::QueryFn q = &QueryNothing;
    EXPECT_FALSE(BadBlockMgr::GetBBSchemeCallBack(181, &q));
    EXPECT_EQ(q, nullptr);
    ASSERT_TRUE(BadBlockMgr::GetBBSchemeCallBack(120, &q));
    EXPECT_EQ(q, Query<kSame2>);
    const char* name = "x";
    EXPECT_TRUE(BadBlockMgr::BBSchemeGetName(q, &name));
    EXPECT_STREQ(name, "Skip with Partition style");
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(&QueryNothing, &name));
    EXPECT_EQ(name, nullptr);
    EXPECT_FALSE(BadBlockMgr::BBSchemeGetName(Query<kNoName>, &name));

    BadBlockMgr* obj = nullptr;
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(&QueryNothing, &params, &obj));
    EXPECT_FALSE(BadBlockMgr::BBSchemeContruct(Query<kNoCtr>, &params, &obj));
    EXPECT_EQ(obj, nullptr);
    ASSERT_TRUE(BadBlockMgr::BBSchemeContruct(Query<kSkip>, &params, &obj));
    mgr = obj;
    EXPECT_NE(dynamic_cast<BBMgr_Skip*>(obj), nullptr);
}

TEST_F(Registry, ConstructBuildsTheSchemeTheJobNames)
{
    Use({Query<kNone>, Query<kSkip>, Query<kAtmel>, Query<kSame1>, Query<kSame2>});
    struct Case {
        uint32_t id;
        const char* name;
        bool skip;  // else None
    };
    for (Case c : {Case{1, "Skip Bad Blocks", true}, Case{181, "Skip with Atmel BBM Largepage", true},
                   Case{0, "None", false}, Case{66, "Skip with Partition style", true},
                   Case{120, "Skip with Partition style", false}}) {
        Destroy();
        rig.host.OptionSet("Bad block handling type", c.id);
        rig.host.EventLogClear();
        NoRaise([&] { mgr = BadBlockMgr::Construct(&params, nullptr); });
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(dynamic_cast<BBMgr_Skip*>(mgr) != nullptr, c.skip) << c.id;
        EXPECT_EQ(dynamic_cast<BBMgr_None*>(mgr) != nullptr, !c.skip) << c.id;
        ASSERT_EQ(Log().size(), 1u);
        EXPECT_EQ(Log()[0], std::string("Bad blocking scheme = ") + c.name);
        EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 1);
    }
}

TEST_F(Registry, ConstructFailures)
{
    Use({Query<kNone>, Query<kNoCtr>, Query<kNoName>});
    struct Case {
        const char* option;  // null: the default key
        std::optional<uint32_t> value;
        const char* text;
    };
    const std::string longKey(120, 'k');
    for (Case c : {Case{nullptr, std::nullopt, "Missing parameter: Bad block handling type"},
                   Case{nullptr, 5u, "Unsupported Bad block handling type ID=0x 5"},
                   Case{nullptr, 0x99u, "Unsupported Bad block handling type ID=0x99"},
                   Case{"Scheme option", 1u, "Unsupported Scheme option ID=0x 1"},
                   Case{nullptr, 78u, "Error querying BadBlocking Scheme"},
                   Case{nullptr, 77u, "Error constructing BadBlocking Scheme"},
                   Case{longKey.c_str(), std::nullopt, nullptr}}) {
        rig.host.OptionErase("Bad block handling type");
        if (c.value) rig.host.OptionSet(c.option ? c.option : "Bad block handling type", *c.value);
        auto e = Raised([&] { mgr = BadBlockMgr::Construct(&params, c.option); });
        EXPECT_EQ(e.code, 553u);
        EXPECT_EQ(e.file, "BadBlockMgr");
        // A long option name is kept to its 100-character field.
        const std::string want = c.text ? c.text : "Missing parameter: " + longKey.substr(0, 99);
        EXPECT_EQ(e.text, want);
        EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
    }
}

TEST_F(Registry, SchemeObjectsLiveInThePool)
{
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
    auto* s = Build<BBMgr_Skip>(&BBMgr_Skip::Construct);
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 1);
    EXPECT_GE(LM_Phapi::PoolUsedBytes(), sizeof(BBMgr_Skip));
    EXPECT_EQ(sizeof(BBMgr_Skip), sizeof(BadBlockMgr));  // the base schemes add no members
    NoRaise([&] { s->Initialize(); });
    Destroy();
    EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
    EXPECT_EQ(rig.host.LiveHostBuffers(), 0u);
    auto e = Raised([&] { BBMgr_Skip::Construct(nullptr); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.text, "Error constructing BadBlocking Scheme");
}

}  // namespace
