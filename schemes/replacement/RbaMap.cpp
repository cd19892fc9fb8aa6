// The RBA map-page family: set-up, the replacement walk from the top of the RBA, the table copies,
// the map stream and its page.
#include "schemes/replacement/RbaMap.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "bbm/ByteOrder.h"
#include "ose.h"

namespace {
// Gives each socket replacements for its bad blocks and builds the map page that records them.
// Initialize checks the scheme's layout against the device, allocates a block map and a map page
// per socket and switches off sectors outside the programmed range. After a scan,
// BadBlocksReadNotify runs MapBlocks, then BMPBufferGenerate; the order matters because the page
// is written from the aux fields and m_stBadBlkInfo records that SocketMap leaves behind.
// BlockNumTranslate then looks blocks up in those maps, and PageDataGet supplies the map pages and
// uses m_displaced to withhold image blocks on a socket.
constexpr uint32_t kPiece = 512;  // bytes of map stream per piece (sector)

// The caller advances the pointer by word_bytes. The value 0x0102 becomes 02 01 00 00 as a
// little-endian 4-byte word and 01 02 as a big-endian 2-byte one. A width other than 4 is written
// as 2 bytes.
void WordPut(uint8_t* p, uint32_t v, const RbaMapMgr::StreamFormat& f)
{
    if (f.word_bytes == 4)
        f.big_endian ? bbm::PutBE32(p, v) : bbm::PutLE32(p, v);
    else
        f.big_endian ? bbm::PutBE16(p, v) : bbm::PutLE16(p, v);
}
}  // namespace

// The step count rounds mainBytes up, and the loop ends early once a whole 16-byte spare slot no
// longer fits. With 2048 main and 64 spare bytes there are four steps, whose parity starts at
// spare bytes 9, 25, 41 and 57.
void RbaStepCodes(const uint8_t* main, uint8_t* spare, uint32_t mainBytes, uint32_t spareBytes, bool readSpare,
                  void (*code)(const uint8_t* message521, uint8_t* parity7))
{
    const uint32_t steps = (mainBytes + kPiece - 1) / kPiece;
    for (uint32_t s = 0; s < steps && 16 * s + 16 <= spareBytes; ++s) {
        uint8_t message[521];
        // The last step may hold fewer than 512 bytes; clearing the message first makes the
        // missing part enter the code as zeros instead of leftover stack contents.
        const uint32_t have = mainBytes - kPiece * s < kPiece ? mainBytes - kPiece * s : kPiece;
        std::memset(message, 0x00, sizeof message);
        std::memcpy(message, main + kPiece * s, have);
        if (readSpare)
            std::memcpy(message + kPiece, spare + 16 * s, 9);
        else
            std::memset(message + kPiece, 0xFF, 9);
        code(message, spare + 16 * s + 9);
    }
}

void RbaMapMgr::Initialize()
{
    const Rules& r = RulesGet();
    const Layout l = LayoutGet();
    m_usRBAStart = l.rba_start;
    m_usRBASize = l.rba_size;
    m_usUBAStart = l.uba_start;
    m_usUBASize = l.uba_size;
    m_usMapBlk = l.map_blk;
    m_usMapDupBlk = l.dup_blk;
    m_prog_blocks = l.prog_blocks;

    char text[96];
    if (r.totals_without_count)
        std::snprintf(text, sizeof text, "Device Total Blocks=%d, Reserved Area Blocks", int(m_dev_blocks));
    else
        std::snprintf(text, sizeof text, "Device Total Blocks=%d, Reserved Area Blocks = %d", int(m_dev_blocks),
                      int(m_usRBASize));
    m_prog_api->Post2EvtLog(text);
    std::snprintf(text, sizeof text, "User Block Start=%d", int(m_usUBAStart));
    m_prog_api->Post2EvtLog(text);

    if (m_img_blocks > m_dev_blocks) ExcErrorMsg(553, __LINE__, r.file, "Image blks exceed device blks");
    if (m_usUBAStart >= m_dev_blocks) ExcErrorMsg(553, __LINE__, r.file, "UBA area exceeds device size.");
    // The sum is taken in 64 bits so that a large start plus size cannot wrap and pass as small.
    // An RBA ending exactly at the device's end is accepted: start 1000 and size 24 fit 1024
    // blocks.
    if (m_dev_blocks < m_usRBAStart || uint64_t(m_usRBAStart) + m_usRBASize > m_dev_blocks)
        ExcErrorMsg(553, __LINE__, r.file, "RBA area exceeds device size.");
    if (m_usUBAStart >= m_usRBAStart && uint64_t(m_usUBAStart) <= uint64_t(m_usRBAStart) + m_usRBASize)
        ExcErrorMsg(553, __LINE__, r.file, "UBA start block is in RBA area.");
    // The table blocks and the programmed range lie inside the device (they follow from its size).
    if (m_usMapBlk >= m_dev_blocks || (m_usMapDupBlk != kNoBlock && m_usMapDupBlk >= m_dev_blocks) ||
        m_prog_blocks > m_dev_blocks)
        ExcErrorMsg(32, __LINE__, r.file, "assert failed: map blocks inside the device");

    // The cap has to be in place before BadBlockMgr::Initialize runs, and the scheme's OwnChecks
    // may still look at it first.
    if (m_blk_bad_max > m_usRBASize) m_blk_bad_max = m_usRBASize;
    OwnChecks();
    BadBlockMgr::Initialize();

    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        // Buffers that already exist are kept, so a second Initialize does not leak them. A new
        // block map is all ones until MapBlocks fills it.
        if (m_dwBlockMap[s] == nullptr) {
            void* p = m_prog_api->HostBufAlloc(4 * m_dev_blocks);
            if (p == nullptr) AllocFailed("the block maps", __LINE__, r.file);
            std::memset(p, 0xFF, 4 * size_t(m_dev_blocks));
            m_dwBlockMap[s] = static_cast<uint32_t*>(p);
        }
        if (m_BMPBuf[s] == nullptr)
            m_BMPBuf[s] = static_cast<uint8_t*>(HostAllocZeroed(m_page_sz_bytes, "the map pages", __LINE__, r.file));
    }
    if (r.filler && m_FillPage == nullptr) {
        m_FillPage = static_cast<uint8_t*>(m_prog_api->HostBufAlloc(m_page_sz_bytes));
        if (m_FillPage == nullptr) {
            if (r.filler_text != nullptr) ExcErrorMsg(553, __LINE__, r.file, r.filler_text);
            AllocFailed("the filler page", __LINE__, r.file);
        }
        // With no stream the page gets fill bytes and the scheme's spare code. This one page
        // serves all sockets.
        PageBuild(m_FillPage, nullptr, 0);
    }

    // The engine programs, verifies and reads the user area and the table blocks only.
    const uint32_t offFrom = m_prog_blocks < m_usRBAStart ? m_prog_blocks : m_usRBAStart;
    // The range starts at the lower of the programmed count and the RBA start. With 1024
    // programmed blocks and an RBA at 1000, blocks 1000 upward go off. Table blocks are skipped
    // here and switched on below, because they may lie above that point.
    for (uint32_t b = offFrom; b < m_dev_blocks; ++b)
        if (!TableBlock(b)) BlockSectorSet(b, false);
    m_prog_api->SectorEnableApply();
    BlockSectorSet(m_usMapBlk, true);
    dbgprintf("%d devices set enabled for BBT program\n", int(m_usMapBlk));
    if (m_usMapDupBlk != kNoBlock) {
        BlockSectorSet(m_usMapDupBlk, true);
        dbgprintf("%d devices set enabled for BBT duplicate program\n", int(m_usMapDupBlk));
    }
    m_prog_api->SectorEnableApply();
}

// The lookup yields kNoBlock for a block beyond the device or a map not yet allocated, so the map
// is never indexed out of range. m_failed is the mask stored at the end of the last scan.
void RbaMapMgr::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    repl::TranslateServed(
        *this, m_failed, block, phys,
        [&](uint32_t d) {
            return block < m_dev_blocks && m_dwBlockMap[d] != nullptr ? m_dwBlockMap[d][block] : kNoBlock;
        },
        __LINE__, RulesGet().file);
}

// The base call comes first because the image pointer and window it fills in stay in force for
// ordinary blocks. Page 0 of a table block differs per socket; its other pages share the filler,
// or keep what the base supplied when the scheme has none.
void RbaMapMgr::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                            ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    if (TableBlock(block)) {
        if (page == 0) {
            dbgprintf("Map Block = %d\n", int(block));
            mode = DATA_MODE_PER_DUT;
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_BMPBuf[s];
        } else if (m_FillPage != nullptr) {
            mode = DATA_MODE_ALL_DUTS;
            for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) data[s] = m_FillPage;
        }
        return;
    }
    // A block displaced on one socket is still programmed on the others, so the mode changes to
    // per-DUT and the affected sockets get a null pointer. The image pointer is saved first
    // because the loop overwrites data[0].
    bool displaced = false;
    for (const auto& d : m_displaced) displaced = displaced || d[0] == block || d[1] == block;
    if (!displaced) return;
    uint8_t* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s)
        data[s] = (m_displaced[s][0] == block || m_displaced[s][1] == block) ? nullptr : image;
}

bool RbaMapMgr::BadBlocksReadNotify()
{
    m_scan.Begin(*this, RulesGet().framework_block0);
    if (!m_scan.Stop()) {
        MapBlocks();
        BMPBufferGenerate();
    }
    // The mask is read after the mapping because SocketMap and TablesPlace can fail further
    // sockets. When the scan already stops the job, maps and pages keep their earlier contents.
    m_failed = m_scan.Mask();
    return m_scan.Stop();
}

void RbaMapMgr::MapBlocks()
{
    dbgprintf("MapBlocks()\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) dbgprintf("BadBlockNum[%d] = %d\n", int(s), int(repl::Listed(*this, s)));
    dbgprintf("m_usRBAStart#%d\n", int(m_usRBAStart));
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) SocketMap(s);
    if (!RulesGet().realloc_dump) return;
    const char* rule = "============Bad Block ReAlocate Debug Log============\n";
    dbgprintf("%s", rule);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        dbgprintf("SOCKET = %d\n", int(SocketNumChange(s + 1)));
        for (uint32_t b = 0; b < m_dev_blocks; ++b)
            if (m_dwBlockMap[s][b] != b) dbgprintf("Log Block#%d\t Phy Block#%d\n", int(b), int(m_dwBlockMap[s][b]));
        dbgprintf("-------------------------\n");
    }
    dbgprintf("%s", rule);
}

// Works in four stages: hand out replacements, fill the logical-to-device map, place the table
// copies over it, then check that each programmed block ended on a good one. Later stages
// overwrite or test the results of earlier ones, so their order must stay.
void RbaMapMgr::SocketMap(uint32_t dut)
{
    const Rules& r = RulesGet();
    const uint32_t n = repl::Listed(*this, dut);
    const int skt = int(SocketNumChange(dut + 1));
    BadBlkTable* list = m_bb_list[dut];
    std::vector<bool> bad(m_dev_blocks, false);
    for (uint32_t k = 0; k < n; ++k) {
        // Zero means "no replacement" when the map is filled below; resetting it keeps a result of
        // an earlier scan from being reused.
        list[k].aux = 0;
        if (list[k].block < m_dev_blocks) bad[list[k].block] = true;
    }
    BadBlkInfo& info = m_stBadBlkInfo[dut];
    info.dwMagic = r.stream.magic;
    if (r.block0_line && n > 0 && list[0].block == 0) {
        char text[64];
        std::snprintf(text, sizeof text, "0 block is bad block on DUT%d \n", skt);
        m_scan.Fail(*this, dut, text);
    }

    // From the top of the RBA down: listed blocks of the RBA are passed over and counted, every
    // listed block below the limit gets the next good one.
    const uint32_t replaceLimit = r.replace_through_table ? m_usMapBlk + 1 : m_usRBAStart;
    const uint32_t countBelow = r.table_uncounted ? m_usMapBlk : replaceLimit;
    const int64_t floor = int64_t(m_usRBAStart) + (r.keep_lowest_rba ? 1 : 0);
    int64_t j = int64_t(m_dev_blocks) - 1 - r.walk_top_gap;
    uint32_t count = 0, k = 0;
    // Example with 1024 blocks, no gap, RBA from 1000 and bad blocks 5, 30 and 1023: 1023 is
    // passed over (count 1), 5 gets 1022 (count 2), 30 gets 1021 (count 3), and the walk stands at
    // 1020. The position is signed so that it can drop below zero when the RBA starts at block 0.
    // Bad RBA blocks are passed over while a replacement is being sought, so those further down
    // are not counted.
    while (k < n && j >= floor) {
        while (k < n && list[k].block >= replaceLimit) ++k;
        if (k == n) break;
        while (j >= floor && bad[size_t(j)]) {
            --j;
            ++count;
        }
        if (j < floor) break;  // the RBA is used up: the remaining blocks get none
        list[k].aux = uint32_t(j);
        dbgprintf("Skt#%d: fill a Replace Block of Invalid Block:: InvalidBlock#%d, RelocatedBlock#%d\n", skt,
                  int(list[k].block), int(j));
        // With table_uncounted, a table-area block still uses up a replacement but does not raise
        // the count.
        if (list[k].block < countBelow) ++count;
        ++k;
        --j;
    }
    info.dwBadBlkCnt = count;
    info.dwReDirectBlkIdx = j < 0 ? 0 : uint32_t(j);
    dbgprintf("m_stBadBlkInfo[skt].dwBadBlkCnt : %4X (%4X)\n", unsigned(count), unsigned(k));
    dbgprintf("m_stBadBlkInfo[skt].dwReDirectBlkIdx : %4X (%4X)\n", unsigned(info.dwReDirectBlkIdx),
              unsigned(info.dwReDirectBlkIdx));

    uint32_t* map = m_dwBlockMap[dut];
    // The default is a straight shift by the user area's start. With a start of 1, logical block 4
    // sits on device block 5, so a bad device block 5 changes entry 4 below. The topmost entries
    // may then point past the device.
    for (uint32_t m = 0; m < m_dev_blocks; ++m) map[m] = m_usUBAStart + m;
    for (uint32_t e = 0; e < n; ++e) {
        const BadBlkTable& t = list[e];
        if (t.aux == 0 || t.block < m_usUBAStart || t.block - m_usUBAStart >= m_dev_blocks) continue;
        map[t.block - m_usUBAStart] = t.aux;
        dbgprintf(r.alloc_trace, skt, int(t.block - m_usUBAStart), int(t.aux));
    }

    m_displaced[dut][0] = m_displaced[dut][1] = kNoBlock;
    uint32_t copy[2] = {kNoBlock, kNoBlock};
    // Table copies are entered last, so they override any replacement the walk gave the table
    // blocks. If no place was found for copy 1, the entries stay as they are and the socket has
    // been failed.
    if (TablesPlace(dut, copy)) {
        map[m_usMapBlk] = copy[0];
        dbgprintf("%d ==> %d\n", int(m_usMapBlk), int(copy[0]));
        if (m_usMapDupBlk != kNoBlock) {
            map[m_usMapDupBlk] = copy[1];
            dbgprintf("%d ==> %d\n", int(m_usMapDupBlk), int(copy[1]));
        }
    }
    dbgprintf("fill a dwBlockMap End\n");
    if (m_scan.Failed(dut)) return;

    // A programmed block left on a bad block, or one whose block now holds a table copy.
    for (uint32_t b = 0; b < m_prog_blocks; ++b) {
        // Entries past the device are skipped before bad[] is indexed. One unreplaced block is
        // enough to fail the socket, so the check ends at the first.
        if (!Programmed(b) || map[b] >= m_dev_blocks || !bad[map[b]]) continue;
        char text[64];
        std::snprintf(text, sizeof text, "No replacement for bad block %d on DUT%d \n", int(map[b]), skt);
        m_scan.Fail(*this, dut, text);
        return;
    }
    const uint32_t tables[2] = {m_usMapBlk, m_usMapDupBlk};
    for (uint32_t c = 0; c < 2; ++c) {
        const uint32_t d = copy[c];
        // A copy that moved off its nominal block matters when it lands on a device block that a
        // programmed logical block still uses. If block 996 is bad and copy 1 moves to 997, image
        // block 997 is recorded here and PageDataGet withholds it on this socket.
        if (tables[c] == kNoBlock || d == tables[c] || !Programmed(d) || TableBlock(d) || map[d] != d) continue;
        m_displaced[dut][c] = d;
        char text[96];
        std::snprintf(text, sizeof text, "Blk#%d left out on DUT%d: its block holds a bad block table copy \n",
                      int(d), skt);
        m_prog_api->Post2EvtLog(text);
    }
}

// Fills copy[] with the device blocks for the tables. False means copy 1 has no place. True can
// also accompany a failed socket, so the caller must test m_scan.Failed separately.
bool RbaMapMgr::TablesPlace(uint32_t dut, uint32_t copy[2])
{
    const Rules& r = RulesGet();
    const uint32_t n = repl::Listed(*this, dut);
    const BadBlkTable* list = m_bb_list[dut];
    auto listed = [&](uint32_t b) {
        for (uint32_t k = 0; k < n; ++k)
            if (list[k].block == b) return true;
        return false;
    };
    auto noRoom = [&](uint32_t block) {
        if (m_scan.Failed(dut)) return;  // already out of the job
        char text[96];
        std::snprintf(text, sizeof text, "Not enough blocks for bad block table area %d on DUT%d \n", int(block),
                      int(SocketNumChange(dut + 1)));
        m_scan.Fail(*this, dut, text);
    };
    const uint32_t copies = m_usMapDupBlk == kNoBlock ? 1 : 2;
    if (r.fixed_tables) {
        bool reported = false;
        for (uint32_t c = 0; c < copies; ++c) {
            copy[c] = FixedTableDevice(c);
            // One message per socket is enough, so a second listed copy is not reported.
            if (r.fixed_tables_checked && !reported && listed(copy[c])) {
                noRoom(copy[c]);
                reported = true;
            }
        }
        return true;
    }
    // Copy 1 on the lowest good block of the table area below its top, copy 2 on the highest above it.
    const uint32_t top = m_usRBAStart - 1;
    // Copy 1 stops short of the top block, which leaves at least one candidate above it for copy
    // 2. With a table area of 996 to 999 and both ends bad, copy 1 takes 997 and copy 2 takes 998.
    copy[0] = kNoBlock;
    for (uint32_t b = m_usMapBlk; b < top && copy[0] == kNoBlock; ++b)
        if (!listed(b)) copy[0] = b;
    if (copy[0] == kNoBlock) {
        noRoom(m_usMapBlk);
        return false;
    }
    if (copies == 1) return true;
    // Equal values serve as the "nothing found" mark, since the search below stays strictly above
    // copy 1.
    copy[1] = copy[0];
    for (uint32_t b = top; b > copy[0]; --b)
        if (!listed(b)) {
            copy[1] = b;
            break;
        }
    if (copy[1] == copy[0]) noRoom(m_usMapDupBlk);
    return true;
}

void RbaMapMgr::BMPBufferGenerate()
{
    dbgprintf("BBMgrRBA4LGE::BMPBufferGenerate()\n");
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) MapPageBuild(s);
}

void RbaMapMgr::MapPageBuild(uint32_t dut)
{
    dbgprintf("BBMgrRBA4LGE::Make BadBlock Table Data\n");
    const Rules& r = RulesGet();
    const StreamFormat& f = r.stream;
    const uint32_t n = repl::Listed(*this, dut);
    const BadBlkTable* list = m_bb_list[dut];
    const uint32_t pairBelow = r.pairs_below_table ? m_usMapBlk : m_usRBAStart;
    const BadBlkInfo& info = m_stBadBlkInfo[dut];
    // Sized for a pair per listed block and pre-filled. Pairs skipped below leave no gap: later
    // ones move up and the unused bytes at the end keep the fill value. Three 4-byte header words
    // and two listed blocks make 28 bytes.
    std::vector<uint8_t> stream((f.header_words + 2 * size_t(n)) * f.word_bytes, f.fill);
    const uint32_t header[3] = {info.dwMagic, info.dwBadBlkCnt, info.dwReDirectBlkIdx};
    uint8_t* p = stream.data();
    for (uint32_t w = 0; w < f.header_words; ++w, p += f.word_bytes) WordPut(p, header[w], f);
    for (uint32_t k = 0; k < n; ++k) {
        if (list[k].block >= pairBelow) continue;
        WordPut(p, list[k].block, f);
        // A block the walk could not serve is still listed, with 0 as its replacement.
        WordPut(p + f.word_bytes, list[k].aux, f);
        p += 2 * f.word_bytes;
    }
    PageBuild(m_BMPBuf[dut], stream.data(), uint32_t(stream.size()));

    if (r.page_dump) {
        const uint8_t* page = m_BMPBuf[dut];
        dbgprintf("=========== Bad Block Information Page View ===================\n");
        for (uint32_t row = 0; row < 10; ++row) {
            dbgprintf("0x%8Xh : ", unsigned(16 * row));
            for (uint32_t i = 0; i < 16; ++i) dbgprintf("%3X", unsigned(page[16 * row + i]));
            dbgprintf("\n");
        }
        dbgprintf("================================================================\n");
    }
}

void RbaMapMgr::PageBuild(uint8_t* page, const uint8_t* stream, uint32_t bytes)
{
    const StreamFormat& f = RulesGet().stream;
    std::memset(page, 0xFF, m_page_sz_bytes);
    uint32_t room = 0;
    // A stride of 512 puts the stream in one run through the main area and leaves the spare at
    // 0xFF. Other strides spread the pieces over the whole page buffer: a stride of 528 in 2112
    // bytes gives pieces at 0, 528, 1056 and 1584, with room for 2048 bytes. The stride must not
    // be 0, or the loop would not advance.
    if (f.stride == kPiece) {
        std::memset(page, f.fill, m_mainarea_sz_bytes);
        room = m_mainarea_sz_bytes;
    } else {
        for (uint32_t at = 0; at + kPiece <= m_page_sz_bytes; at += f.stride, room += kPiece)
            std::memset(page + at, f.fill, kPiece);
    }
    if (bytes > room) ExcErrorMsg(32, __LINE__, RulesGet().file, "assert failed: the map fits its page");
    // With a stride of 528, stream byte 600 is byte 88 of piece 1 and goes to page byte 616.
    for (uint32_t i = 0; i < bytes; ++i) page[(i / kPiece) * f.stride + i % kPiece] = stream[i];
    // The code is written last because it is computed over the finished data.
    SpareCodeWrite(page);
}

RbaMapMgr::~RbaMapMgr()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        HostFree(m_BMPBuf[s]);
        HostFree(m_dwBlockMap[s]);
        m_BMPBuf[s] = nullptr;
        m_dwBlockMap[s] = nullptr;
    }
    HostFree(m_FillPage);
    m_FillPage = nullptr;
}
