// Registry self-check: walks every scheme registration linked into the module and checks it as
// data (unique IDs, names, file names, constructors, the listing), then builds every scheme for
// this device's geometry and destroys it cleanly. Each scheme issue adds its IDs to kLanded; once
// every scheme has landed, the registry holds exactly the 139 schemes of kSchemes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bbm/BadBlockMgr.h"
#include "tests/bbm/BbmTestSupport.h"

namespace {

// Compares two independent descriptions of the schemes: the hand-written table kSchemes and the
// records that Walk() reads out of the module's registration entries. kLanded joins the two, since
// its IDs have to occur in the table and have to equal the set of registered IDs. The plain tests
// treat registrations, option notes and the printed listing as data, while the fixture test at the
// end constructs and destroys each walked scheme. Debug output accumulates across calls, so the
// tests that read it clear it first. Landing a scheme therefore means adding its registration and
// its kLanded entry together.
struct Entry {
    int id;
    const char* name;
};

// Every scheme of the module: unique ID and display name (names are not unique).
const Entry kSchemes[] = {
    {0, "None"},
    {1, "Skip Bad Blocks"},
    {6, "Qualcomm MSM6100 style"},
    {9, "Qualcomm MSM6100 EFS style"},
    {11, "File System style"},
    {16, "Samsung Windows CE style"},
    {21, "1000 Logical Block Skip"},
    {23, "Thales Navigation Skip"},
    {26, "Qualcomm Multiple Partition style"},
    {28, "Samsung GBBM2_UPCB"},
    {33, "Samsung GBBM2"},
    {39, "Skip PalmOne"},
    {43, "Qualcomm MSM EFS Skip"},
    {51, "Voicemate2"},
    {53, "Techsonic Mode4 style"},
    {54, "1000 Logical Block Skip 2.0"},
    {56, "Qualcomm MSM6280 EFS style"},
    {60, "Skip with Specail Bad Block Mark"},
    {65, "Voicemate2"},
    {66, "Skip with Partition style"},
    {72, "Techsonic Mode5 style"},
    {75, "BBM ZIMG"},
    {76, "Datalight FlashFX Pro 3.0"},
    {77, "Samsung GBBM2.2 For PIA File"},
    {84, "Skip with DPS"},
    {86, "BroadCom XOR Remapping"},
    {88, "Skip_Inventec"},
    {93, "Palm MultiPartition"},
    {94, "Skip with Required Good Blocks"},
    {95, "GBBM v2.2 for SMD Image Format"},
    {98, "Skip Bad Blocks for MLC"},
    {99, "MTK File Trans format"},
    {105, "Marvell File System"},
    {107, "Skip Bad Blocks within PrivateArea"},
    {108, "Monahans BBM"},
    {111, "Samsung PocketMory Filesystem"},
    {112, "AMAX GBBM v2.2"},
    {114, "X-Loader Skip"},
    {115, "Qualcomm Multiple Partition v2.1"},
    {116, "Generic Multiple Partition"},
    {117, "L5000 Multiple Partition style"},
    {118, "Pantech Bad Block Management"},
    {120, "Skip with Partition style"},
    {127, "PAN No Map style"},
    {129, "NFC MPF"},
    {134, "Skip_MX31"},
    {136, "Infinion Multiple Partitions style"},
    {138, "Skip bad blocks MLC2"},
    {139, "Skip bad blocks MLC3"},
    {140, "BBM_ReadBack"},
    {141, "TI X-Loader and FFX3.0"},
    {142, "FlashFX Pro 3.0 with MarvelECC"},
    {146, "EMP File System for SDKR2A"},
    {148, "WSP NAND Training"},
    {149, "Skip with Partition style"},
    {150, "Magellan Navigation large blocks"},
    {152, "BBM ICERA"},
    {153, "Multiple Parition Skip for MLC"},
    {154, "Humax Multiple Partition style"},
    {156, "Mixed style Multiple Partition"},
    {157, "MTK NAND FDM 4.5"},
    {160, "Multi-Partition w NFC an BBT"},
    {163, "ADI With HiFFS System"},
    {166, "Skip HCC EFFS"},
    {167, "Harman Multiple Partition V2.1"},
    {169, "PAN No Map Config style"},
    {172, "XSR with ADI solution"},
    {173, "Generic MPF NFC_IMX_ECC & BBT"},
    {174, "Motorola NAND"},
    {176, "Skip bad blocks MLC4"},
    {177, "Skip_MX51"},
    {178, "MTK WCT/SE2/CS5 Style"},
    {181, "Skip with Atmel BBM Largepage"},
    {182, "NComputing L300 0.4"},
    {183, "Skip in Partitions with Table"},
    {184, "Multiple Partition Uboot"},
    {185, "MTK WCT/SE2/CS5 Style V306"},
    {186, "Skip bad blocks MLC5"},
    {190, "Harman Multiple Partition style"},
    {192, "Skip With Monahans ECC"},
    {193, "BCM Rererved Style"},
    {197, "Skip_iMX51_2Kpage"},
    {201, "Monahans with AtmelECC"},
    {203, "Mixed style Multiple Partition"},
    {206, "Datalight FlashFX Pro 3.3"},
    {208, "FlashFX Pro 3.3 with BCM5892"},
    {209, "Block 0 Only"},
    {210, "Datalight FlashFX Pro 4.1"},
    {212, "FlashFX Pro 4.1 with OMAP"},
    {213, "MTK_MTD_MP"},
    {214, "MTK_MTD_MP"},
    {215, "Skip with Partition V21 style"},
    {217, "Qualcomm Multiple Partition style"},
    {218, "HYUNDAI"},
    {219, "QMP with Special BB Mark"},
    {220, "Generic MPF NFC BBT ECC"},
    {221, "Harman Multiple Partition V2 style"},
    {222, "Lexmark RBA style"},
    {225, "Boot Rom"},
    {227, "Skip_SG_BBT"},
    {228, "SKIP OMAP4FX7500"},
    {230, "Monahans with InternalECC"},
    {231, "QMP with BRCM ECC"},
    {232, "MTK WCT/SE2/CS5 Style V310"},
    {233, "Monahans with InternalECC V2"},
    {234, "MPF MECC"},
    {236, "Monahans_FX41_MIX"},
    {237, "Skip MPF BTSS"},
    {238, "MTK Android Nand Writer 6516"},
    {240, "BBM ICERA 4bit ECC"},
    {242, "Skip With ReedSolomonECC"},
    {243, "Multi bad block scheme multi partition style"},
    {244, "Skip_SG_BBT_MPF"},
    {247, "Skip BBT"},
    {248, "Monahans with BCH ECC"},
    {249, "Multi bad block scheme multi partition style"},
    {250, "HUMAX UBI Style"},
    {251, "Skip BCH24-EC"},
    {252, "Generic MPF NFC IMX25 BBT"},
    {254, "Skip with Check image ECC"},
    {256, "Harman Multiple Partition V3 Qoros"},
    {257, "MPF IECC"},
    {259, "Skip with mixed ECC"},
    {261, "Skip ECC BL"},
    {262, "Samsung GBBM2 XSR"},
    {263, "Datalight FlashFX Tera"},
    {265, "BBM_Visteon"},
    {266, "QMP v2.1 Enhance"},
    {267, "Skip Avaya"},
    {270, "Generic MPF IMX27 BBT"},
    {275, "RBALGE25"},
    {277, "RBALGE14"},
    {278, "Skip With 3 ByteECC"},
    {279, "Qualcomm V2.1 FlashFXPro 4"},
    {280, "RBALGE22"},
    {281, "Generic MPF NFC IMX28 BBT"},
    {282, "UBIFS Multiple Partition Style"},
    {283, "Marvell Multiple Partition style"},
    {284, "MPF - Davinci"},
};

// IDs whose scheme files are linked in so far.
// One line per scheme group, so that groups landing side by side touch different lines.
const std::set<int> kLanded = {
#include "Landed.inc"
};

// One registration entry as its query function describes it. The two strings are kept as the
// pointers handed out, not as copies, so they have to stay valid after Walk() returns.
struct Registered {
    int id;
    const char* name;
    const char* file;
    BadBlockMgr::BBSchemeCtr ctr;
};

// Asks each query function for its four items in registration order. A null entry is reported and
// skipped, so the result can be shorter than iNumBBQEntries. The checks are EXPECTs because a
// gtest ASSERT needs a function returning void; one bad entry thus doesn't stop the walk.
std::vector<Registered> Walk()
{
    std::vector<Registered> v;
    for (int i = 0; i < BadBlockMgr::iNumBBQEntries; ++i) {
        BadBlockMgr::QueryFn q = BadBlockMgr::BBQ_Ptrs[i];
        EXPECT_NE(q, nullptr) << "entry " << i;
        if (q == nullptr) continue;
        // The slots start as null, so a string the query doesn't deliver reaches the callers as a
        // null pointer, which they test for before use.
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctr = nullptr;
        EXPECT_TRUE(q(BadBlockMgr::BB_SCHEME_NAME, &name)) << "entry " << i;
        EXPECT_TRUE(q(BadBlockMgr::BB_UNIQUE_ID, &id)) << "entry " << i;
        EXPECT_TRUE(q(BadBlockMgr::BB_FILE_NAME, &file)) << "entry " << i;
        EXPECT_TRUE(q(BadBlockMgr::BB_SCHEME_CTR, &ctr)) << "entry " << i;
        // Selector 4 has to be refused. The slot passed here is the constructor's, already filled
        // and read just below, so a query that refuses yet writes to it would spoil the record.
        EXPECT_FALSE(q(BadBlockMgr::BB_SUPPORT_QUERY_E(4), &ctr)) << "entry " << i;
        // The ID and the constructor travel inside the void* slot itself and need the module's own
        // conversions back; the two strings are ordinary pointers and only need a cast.
        v.push_back({BadBlockMgr::SlotToId(id), static_cast<const char*>(name),
                     static_cast<const char*>(file), BadBlockMgr::SlotToCtr(ctr)});
    }
    return v;
}

TEST(RegistrySelfCheck, TheTableOfSchemesIsConsistent)
{
    std::set<int> ids;
    for (const auto& e : kSchemes) {
        // A repeated ID isn't added to the set, so the count after the loop is one of distinct
        // IDs, not of table rows.
        EXPECT_TRUE(ids.insert(e.id).second) << "duplicate ID " << e.id;
        EXPECT_GE(e.id, 0);
        EXPECT_LE(e.id, 284);
    }
    EXPECT_EQ(ids.size(), 139u);
    // Catches a mistyped landed ID here, apart from the comparison with the real registrations in
    // the next test.
    for (int id : kLanded) EXPECT_TRUE(ids.count(id)) << id;
}

TEST(RegistrySelfCheck, EveryRegistrationIsCompleteAndKnown)
{
    std::map<int, std::string> names;
    for (const auto& e : kSchemes) names[e.id] = e.name;
    std::set<int> seen;
    for (const auto& r : Walk()) {
        EXPECT_TRUE(seen.insert(r.id).second) << "ID " << r.id << " registered twice";
        // Fatal, because the string checks below would read through a null pointer.
        ASSERT_NE(r.name, nullptr) << "ID " << r.id;
        ASSERT_NE(r.file, nullptr) << "ID " << r.id;
        EXPECT_NE(r.ctr, nullptr) << "ID " << r.id;
        EXPECT_EQ(std::strncmp(r.file, "BBMgr", 5), 0) << r.file;
        EXPECT_EQ(std::strchr(r.file, '.'), nullptr) << "bare file name expected: " << r.file;
        // Has to come before the lookup by operator[], which would insert an empty name for an
        // unknown ID and report a misleading name mismatch.
        ASSERT_TRUE(names.count(r.id)) << "unknown ID " << r.id;
        // The left side is a std::string, so this compares the characters and not the addresses.
        EXPECT_EQ(names[r.id], r.name) << "ID " << r.id;
    }
    // Fails in both directions: for a landed ID without a registration and for a registration
    // whose ID isn't listed as landed.
    EXPECT_EQ(seen, kLanded);
    // The sets can't show a surplus entry, but the raw count can: with 10 landed IDs and one of
    // them registered twice, seen still holds 10 while iNumBBQEntries is 11.
    EXPECT_EQ(BadBlockMgr::iNumBBQEntries, int(kLanded.size()));
}

// The notes a host shows its user beside the options: each belongs to one registered scheme and
// says something; the lookup finds each by its ID and no other ID.
TEST(RegistrySelfCheck, EverySchemesNotesAreItsOwn)
{
    std::set<int> registered;
    for (const auto& r : Walk()) registered.insert(r.id);
    std::set<int> seen;
    for (int i = 0; i < BadBlockMgr::iNumBBNotes; ++i) {
        const BadBlockMgr::BB_SCHEME_NOTES* n = BadBlockMgr::BBNotes_Ptrs[i];
        ASSERT_NE(n, nullptr) << "entry " << i;
        EXPECT_TRUE(seen.insert(n->BBUniqueID).second) << "notes of ID " << n->BBUniqueID << " twice";
        EXPECT_TRUE(registered.count(n->BBUniqueID)) << "notes of unregistered ID " << n->BBUniqueID;
        // One of three things is enough: the spare byte flag, a non-empty reason for not running
        // here, or at least one option note.
        EXPECT_TRUE(n->OwnDataInSpareByte0 || (n->NotOnThisDevice != nullptr && *n->NotOnThisDevice != '\0') ||
                    !n->Options.empty())
            << "notes of ID " << n->BBUniqueID << " say nothing";
        // Each option note has a name, once, and a numbered note says which numbers it reads.
        std::set<std::string> names;
        for (const auto& o : n->Options) {
            ASSERT_NE(o.Name, nullptr) << "ID " << n->BBUniqueID;
            EXPECT_TRUE(names.insert(o.Name).second) << "ID " << n->BBUniqueID << ": \"" << o.Name << "\" twice";
            // Compares two yes/no answers, so it also fails for a name without %d that carries a
            // Numbered text.
            EXPECT_EQ(o.Numbered != nullptr, std::strstr(o.Name, "%d") != nullptr) << "ID " << n->BBUniqueID << ": " << o.Name;
            EXPECT_TRUE(o.Absent == nullptr || *o.Absent != '\0') << "ID " << n->BBUniqueID << ": " << o.Name;
            // A note that declares a default also has to say what leaving the option out means.
            EXPECT_FALSE(o.HasDefault && o.Absent == nullptr) << "ID " << n->BBUniqueID << ": " << o.Name;
            // A default the listing shows as the value absence gives (-1 stands for "not given").
            if (o.HasDefault && o.Absent != nullptr && o.Default != 0xFFFFFFFFu) {
                // The text may open with the default in decimal or in upper-case hex: for 16 it
                // has to begin with "16" or "0x10", and more words may follow. Both buffers hold
                // the longest 32-bit value, ten characters plus the terminator.
                char dec[16], hex[16];
                std::snprintf(dec, sizeof dec, "%u", unsigned(o.Default));
                std::snprintf(hex, sizeof hex, "0x%X", unsigned(o.Default));
                const std::string absent = o.Absent;
                EXPECT_TRUE(absent.rfind(dec, 0) == 0 || absent.rfind(hex, 0) == 0)
                    << "ID " << n->BBUniqueID << ": \"" << o.Name << "\" defaults to " << o.Default << " but reads \""
                    << absent << "\"";
            }
        }
        // Compares addresses: the lookup has to return the registered notes object itself, not an
        // equal one.
        EXPECT_EQ(BadBlockMgr::BBSchemeNotesGet(n->BBUniqueID), n);
    }
    for (int id : registered) {
        if (!seen.count(id)) {
            EXPECT_EQ(BadBlockMgr::BBSchemeNotesGet(id), nullptr) << id;
        }
    }
    // The schemes whose own pages carry data in spare byte 0, and those that cannot run here.
    std::set<int> spare0, notHere;
    for (int id : seen) {
        const auto* n = BadBlockMgr::BBSchemeNotesGet(id);
        if (n->OwnDataInSpareByte0) spare0.insert(id);
        if (n->NotOnThisDevice != nullptr) notHere.insert(id);
    }
    // Both lists are exact, so setting or removing either property in a scheme's notes means
    // updating the matching list here.
    EXPECT_EQ(spare0, (std::set<int>{75, 222, 232, 261, 277}));
    EXPECT_EQ(notHere, (std::set<int>{177, 280, 283}));
}

TEST(RegistrySelfCheck, TheListingShowsEveryScheme)
{
    sim::HostRig rig;
    sim::ose::DebugClear();
    EXPECT_EQ(BadBlockMgr::GetAllBBSchemes(), BadBlockMgr::iNumBBQEntries);
    const std::string out = sim::ose::DebugOutput();
    // Searching backwards from position 0 can only match at the very start, so the heading has to
    // be the first thing printed.
    EXPECT_EQ(out.rfind("Registered Bad Blocking schemes are:\n", 0), 0u);
    EXPECT_EQ(out.find("Error querying"), std::string::npos);
    for (const auto& r : Walk()) {
        char line[160];
        // Has to mirror the listing's own format to the space. The ID is padded to two places with
        // a blank, so 9 appears as "0x 9", 16 as "0x10" and 284 as "0x11C". Names over 30
        // characters aren't cut; they push the rest of the line to the right.
        std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n", r.name, unsigned(r.id),
                      r.file);
        // Looks for the line anywhere in the output, so the order of the listing isn't checked.
        EXPECT_NE(out.find(line), std::string::npos) << line;
    }
}

class EveryScheme : public bbmtest::SchemeTest {};

// All schemes run through one fixture instance, so each round has to leave nothing behind: the
// leak checks at its end are also what the next round's count of live blocks starts from.
TEST_F(EveryScheme, BuildsForThisDeviceAndDestroysCleanly)
{
    for (const auto& r : Walk()) {
        SCOPED_TRACE("ID " + std::to_string(r.id) + " " + r.file);
        rig.host.OptionSet("Bad block handling type", uint32_t(r.id));
        // Cleared in each round because the log is compared as a whole below, and an earlier
        // scheme's line would make it differ.
        rig.host.EventLogClear();
        NoRaise([&] { mgr = BadBlockMgr::Construct(&params, nullptr); });
        ASSERT_NE(mgr, nullptr);
        // Shows that the option picked the scheme, as far as a name can: IDs 51 and 65 share
        // "Voicemate2" and give the same line.
        EXPECT_EQ(rig.host.EventLog(),
                  std::vector<std::string>{std::string("Bad blocking scheme = ") + r.name});
        // Exactly one pool block may be live after construction, so a constructor that keeps a
        // further pool allocation fails here.
        EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 1);
        sim::ose::DebugClear();
        Destroy();
        const std::string dtor = sim::ose::DebugOutput();
        // The most derived class's line first, the framework's last.
        const std::string last = "BadBlockMgr: dtor\n";
        // Fatal, because the subtraction below is unsigned: a trace shorter than the expected line
        // would wrap to a huge position and make substr throw.
        ASSERT_GE(dtor.size(), last.size());
        EXPECT_EQ(dtor.substr(dtor.size() - last.size()), last);
        EXPECT_EQ(dtor.back(), '\n');
        // Destruction has to return the pool block and every host buffer, and the host must have
        // recorded no buffer misuse on the way.
        EXPECT_EQ(LM_Phapi::PoolLiveBlocks(), 0);
        EXPECT_EQ(rig.host.LiveHostBuffers(), 0u);
        EXPECT_TRUE(rig.host.BufferErrors().empty());
    }
}

}  // namespace
