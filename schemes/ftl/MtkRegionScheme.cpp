// Common part of the MTK File Trans format and MTK NAND FDM 4.5 schemes.
#include "schemes/ftl/MtkRegionScheme.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "bbm/PartitionMap.h"
#include "ose.h"

namespace {
constexpr int kProgSectors = 1;  // sector kind: program, verify and read
constexpr uint32_t kFotaPages = 3;

void Key(char (&key)[48], uint32_t index, const char* field)
{
    std::snprintf(key, sizeof key, "MTK Partition %u %s", unsigned(index + 1), field);
}
}  // namespace

bool MtkRegionScheme::IsPartitionUsed(uint32_t index) const
{
    return index < kPartitions && m_dwPartitionStartBlock[index] != mtk::kNoBlock;
}

mtk::Span MtkRegionScheme::SpanOf(uint32_t index) const
{
    return {m_dwPartitionStartBlock[index], m_dwPartitionSize[index], m_dwPartitionMaxblocks[index]};
}

mtk::FsLayout MtkRegionScheme::Fs() const
{
    return {m_FS_Start, m_FS_Start, m_logical_blk_num, m_region_num};
}

void MtkRegionScheme::SetSpareAreaValues(const uint8_t* main, uint8_t* spare, bool pattern, int value) const
{
    const mtk::SpareGeometry g = {m_spare_sz_bytes, m_page_size == 2048};
    if (!pattern) {
        mtk::NormalSpare(main, spare, g);
        return;
    }
    const uint32_t v = uint32_t(value);
    mtk::RegionSpare(main, spare, g, 2, &v);
}

void MtkRegionScheme::SetSpareAreaValues_Ver2(const uint8_t* main, uint8_t* spare, bool pattern, int) const
{
    mtk::Ecc2Spare(main, spare, {m_spare_sz_bytes, m_page_size == 2048}, pattern ? 2 : 4, pattern);
}

uint32_t MtkRegionScheme::LastUsed(uint32_t below) const
{
    for (uint32_t k = below < kPartitions ? below : kPartitions; k-- > 0;)
        if (IsPartitionUsed(k)) return k;
    return kPartitions;
}

uint64_t MtkRegionScheme::CodeEnd() const
{
    const uint32_t k = LastUsed(m_Codepart_num);
    return k < kPartitions ? uint64_t(m_dwPartitionStartBlock[k]) + m_dwPartitionSize[k] : 0;
}

void MtkRegionScheme::SpanRun(uint32_t& q, uint32_t& e) const
{
    e = 2;
    while (e < kPartitions && m_dwPartitionCodeFlag[e] == 1) ++e;
    if (e > m_Codepart_num) e = m_Codepart_num;  // only partitions before the file system
    q = 2;
    while (q < e && (m_dwPartitionMaxblocks[q] == 0 || !IsPartitionUsed(q))) ++q;
    if (q > e) q = e;
}

void MtkRegionScheme::Initialize()
{
    const Rules& r = MtkRules();
    BadBlockMgr::Initialize();
    if (m_spare_sz_bytes < (m_page_size == 2048 ? 64u : 16u) || m_spare_sz_bytes % 2 != 0 ||
        m_mainarea_sz_bytes < 512)
        ExcErrorMsg(553, __LINE__, r.file, "Page Size is not supported");

    m_Codepart_num = kPartitions;
    m_FS_Start = m_dev_blocks;
    m_region_num = m_logical_blk_num = 0;
    m_fs_used = 0;
    bool fsFound = false;
    for (uint32_t i = 0; i < kPartitions; ++i) {
        char key[48];
        Key(key, i, "Start");
        SFValueGetPrivate(key, &m_dwPartitionStartBlock[i], __LINE__, r.file);
        Key(key, i, "Size");
        SFValueGetPrivate(key, &m_dwPartitionSize[i], __LINE__, r.file);
        Key(key, i, "CodeFlag");
        SFValueGetPrivate(key, &m_dwPartitionCodeFlag[i], __LINE__, r.file);
        Key(key, i, r.flag_key);
        SFValueGetPrivate(key, &m_dwPartitionMFlag[i], __LINE__, r.file);
        m_dwPartitionMaxblocks[i] = 0;
        if (r.max_key != nullptr) {
            Key(key, i, r.max_key);
            SFValueGetPrivate(key, &m_dwPartitionMaxblocks[i], __LINE__, r.file);
        }
        const uint32_t start = m_dwPartitionStartBlock[i];
        if (start > m_dev_blocks && start != mtk::kNoBlock)
            ExcErrorMsg(553, __LINE__, r.file, "Partition Address exceeds device size.");
        if (fsFound || m_dwPartitionCodeFlag[i] != 0) continue;

        fsFound = true;
        m_Codepart_num = i;
        if (start != mtk::kNoBlock) {
            m_fs_used = 1;
            m_FS_Start = start;
            m_region_num = m_dwPartitionSize[i] / mtk::kRegionBlocks;
            m_logical_blk_num = r.max_key != nullptr ? m_dwPartitionMaxblocks[i] : m_dwPartitionMFlag[i];
            // The logical blocks must fit the regions' 244 each, and the pattern-block images must
            // lie in the programmed blocks.
            const uint64_t L = m_logical_blk_num, R = m_region_num;
            if (L > mtk::kRegionLogical * R || (R > 0 && start + L + R > NumBlocksProgGet())) {
                Key(key, i, r.max_key != nullptr ? r.max_key : r.flag_key);
                char text[80];
                std::snprintf(text, sizeof text, "Invalid setting for \"%s\"", key);
                ExcErrorMsg(553, __LINE__, r.file, text);
            }
            if (start + mtk::kRegionBlocks * R > m_dev_blocks)
                ExcErrorMsg(553, __LINE__, r.file, "Partition Address exceeds device size.");
        }
        if (r.trace)
            dbgprintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n", int(m_region_num),
                      int(m_logical_blk_num), int(m_Codepart_num));
    }
    JobOptionsRead();

    const uint64_t mapBytes = uint64_t(m_dev_blocks) * sizeof(uint32_t);
    if (mapBytes > 0xFFFFFFFFu) AllocFailed("the block maps", __LINE__, r.file);
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        if (m_dwBlockMap[s] == nullptr) {
            m_dwBlockMap[s] = static_cast<uint32_t*>(
                HostAllocZeroed(uint32_t(mapBytes), "the block maps", __LINE__, r.file));
            std::memset(m_dwBlockMap[s], 0xFF, size_t(mapBytes));
        }
        if (m_page_buf[s] == nullptr) {
            m_page_buf[s] = new (std::nothrow) uint8_t[m_page_buf_bytes];
            if (m_page_buf[s] == nullptr) AllocFailed("the page buffers", __LINE__, r.file);
            std::memset(m_page_buf[s], 0xFF, m_page_buf_bytes);
        }
        // The region counts follow the options, so a new set-up gets tables of its own size.
        delete[] m_BadBlksInRegion[s];
        m_BadBlksInRegion[s] = nullptr;
        if (m_fs_used) {
            m_BadBlksInRegion[s] = new (std::nothrow) uint32_t[m_region_num + 1]();
            if (m_BadBlksInRegion[s] == nullptr) AllocFailed("the region counts", __LINE__, r.file);
        }
    }
    SectorsSelect();
}

void MtkRegionScheme::SectorsSelect()
{
    const Rules& r = MtkRules();
    const uint32_t dev = m_dev_blocks;
    const uint32_t F = m_FS_Start, L = m_logical_blk_num, R = m_region_num;
    for (uint32_t k = 0; k < m_Codepart_num && k < kPartitions; ++k)
        if (IsPartitionUsed(k) && m_dwPartitionStartBlock[k] < dev)
            m_prog_api->SectorEnableSet(kProgSectors, m_dwPartitionStartBlock[k], true);
    if (m_reserved_span) {
        // Code blocks that no layout rule reaches (gaps between and after the spanned partitions)
        // have no device block: they stay out of the job.
        uint32_t q, e;
        SpanRun(q, e);
        if (q < e) {
            const uint64_t end = F < dev ? F : dev;
            for (uint64_t b = m_dwPartitionStartBlock[q]; b < end; ++b) {
                bool inside = false;
                for (uint32_t p = q; p < e && !inside; ++p)
                    inside = IsPartitionUsed(p) && b >= m_dwPartitionStartBlock[p] &&
                             b < uint64_t(m_dwPartitionStartBlock[p]) + m_dwPartitionSize[p];
                if (!inside) m_prog_api->SectorEnableSet(kProgSectors, uint32_t(b), false);
            }
        }
    }
    if (m_fs_used) {
        for (uint32_t j = 0; j < R; ++j) m_prog_api->SectorEnableSet(kProgSectors, F + L + j, true);
        const uint64_t gap = CodeEnd();
        for (uint64_t b = gap; b < F; ++b) m_prog_api->SectorEnableSet(kProgSectors, uint32_t(b), false);
        if (r.trace) dbgprintf("nBlk = %d, m_FS_Start = %d\n", int(gap), int(F));
        for (uint32_t b = F + L + R; b < dev; ++b) m_prog_api->SectorEnableSet(kProgSectors, b, false);
        if (r.trace) dbgprintf("nBlk = %d, m_dev_blocks = %d\n", int(F + L + R), int(dev));
    }
    m_prog_api->SectorEnableApply();
}

void MtkRegionScheme::BlockNumTranslate(uint32_t block, uint32_t phys[4])
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        const uint32_t d = mtk::MapAt(m_dwBlockMap[s], m_dev_blocks, block);
        if (d != mtk::kNoBlock) {
            phys[s] = d;
            continue;
        }
        phys[s] = m_dev_blocks - 1;
        dbgprintf("unused %d blk in %d has called\n", int(block), int(s));
    }
}

uint32_t MtkRegionScheme::NumBlocksProgGet()
{
    return m_dev_blocks > m_blk_bad_max ? m_dev_blocks - m_blk_bad_max : 0;
}

bool MtkRegionScheme::BadBlocksReadNotify()
{
    bool stop = false;
    uint16_t failed = BadBlocksCheck(true, stop);
    if (stop) return true;
    bool result = false;
    if (m_fs_used && m_region_num > 0) {
        const uint32_t F = m_FS_Start, R = m_region_num;
        const uint32_t limit = mtk::kRegionLogical * R - m_logical_blk_num;
        for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
            if (failed & (1u << s)) continue;  // out of the job already
            const uint32_t count = partition::BadInRange(*this, s, F, F + mtk::kRegionBlocks * R - 1);
            if (count <= limit) continue;
            char line[96];
            std::snprintf(line, sizeof line,
                          "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n",
                          int(count), int(SocketNumChange(s + 1)), int(limit));
            m_prog_api->Post2EvtLog(line);
            if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(6), uint8_t(1u << s), 0, 1))
                result = true;
            failed = uint16_t(failed | (1u << s));
        }
    }
    if (!result) result = MapBlocks(failed);
    return result;
}

bool MtkRegionScheme::CodeLayout(uint32_t s, uint32_t& number)
{
    uint32_t* map = m_dwBlockMap[s];
    const uint32_t dev = m_dev_blocks;
    const mtk::BadList bad = mtk::ListOf(*this, s);
    const uint64_t F = m_FS_Start;
    // The highest logical block the engine programs in the code area.
    const uint64_t programmed = NumBlocksProgGet() < F ? NumBlocksProgGet() : F;
    uint32_t q = 0, e = 0;
    if (m_reserved_span) SpanRun(q, e);
    if (q >= e) {  // linear layout
        mtk::CodeSkip(map, dev, bad, F);
        const uint64_t end = CodeEnd() < programmed ? CodeEnd() : programmed;
        number = LastUsed(m_Codepart_num) + 1;
        return end == 0 || mtk::PlacedBelow(map, dev, end - 1, F);
    }

    // Reserved spans: the linear part below partition q, then the spanned partitions in order.
    const uint64_t P = m_dwPartitionStartBlock[q] < F ? m_dwPartitionStartBlock[q] : F;
    mtk::CodeSkip(map, dev, bad, P);
    uint32_t base[kPartitions] = {};
    for (uint32_t p = q; p < e; ++p) {
        if (!IsPartitionUsed(p)) continue;
        const uint32_t prev = LastUsed(p);
        base[p] = prev < kPartitions ? mtk::SpanNextBase(map, dev, SpanOf(prev)) : 0;
        if (base[p] != mtk::kNoBlock) mtk::SpanWalk(map, dev, bad, SpanOf(p), base[p]);
    }
    // Each area must end below the base of the one that follows, the last one below F. A base
    // that cannot be formed is reported by its own partition.
    auto limitAfter = [&](uint32_t p) -> uint64_t {
        uint32_t next = p;
        while (next < e && !IsPartitionUsed(next)) ++next;
        return next < e && base[next] != mtk::kNoBlock ? base[next] : F;
    };
    const uint32_t linearLast = LastUsed(q);
    number = (linearLast < kPartitions ? linearLast : q) + 1;
    if (P > 0 && !mtk::PlacedBelow(map, dev, P - 1, limitAfter(q))) return false;
    for (uint32_t p = q; p < e; ++p) {
        if (!IsPartitionUsed(p) || m_dwPartitionSize[p] == 0) continue;
        number = p + 1;
        if (base[p] == mtk::kNoBlock) return false;
        const uint64_t last = uint64_t(m_dwPartitionStartBlock[p]) + m_dwPartitionSize[p] - 1;
        if (!mtk::PlacedBelow(map, dev, last, limitAfter(p + 1))) return false;
    }
    return true;
}

bool MtkRegionScheme::MapBlocks(uint16_t failed)
{
    const Rules& r = MtkRules();
    const mtk::FsLayout fs = Fs();
    const uint64_t blockBytes = uint64_t(m_pages_per_blk) * m_page_buf_bytes;
    std::unique_ptr<uint32_t[]> numbers;
    if (m_fs_used)
        numbers = mtk::ListRead(m_prog_api, (mtk::PatternLogical(fs, 0) + fs.regions) * blockBytes,
                                fs.logical_blocks, fs.regions, __LINE__, r.file);
    bool stop = false;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint32_t* map = m_dwBlockMap[s];
        if (map == nullptr) continue;
        std::memset(map, 0xFF, size_t(m_dev_blocks) * sizeof(uint32_t));
        const bool outAlready = (failed & (1u << s)) != 0;
        uint32_t number = 0;
        if (!CodeLayout(s, number)) {
            // The code area runs into what follows it: the socket gets no file-system mapping.
            if (!outAlready && !partition::ReserveFail(*this, s, number, partition::ReserveText::Dut))
                stop = true;
            continue;
        }
        if (!m_fs_used) continue;
        const mtk::BadList bad = mtk::ListOf(*this, s);
        uint32_t* counts = m_BadBlksInRegion[s];
        const uint32_t inFs = mtk::RegionCounts(fs, bad, counts);
        if (r.trace)
            for (uint32_t j = 0; j < fs.regions; ++j)
                dbgprintf("m_BadBlksInRegion[%d][%d] = %d\n", int(s), int(j), int(counts[j]));
        bool placed = mtk::PatternBlocks(map, m_dev_blocks, fs, bad);
        if (r.trace)
            for (uint32_t j = 0; j < fs.regions; ++j) {
                const uint64_t logical = mtk::PatternLogical(fs, j);
                dbgprintf("Make Pattern blk %d ==> %d\n", int(logical),
                          int(mtk::MapAt(map, m_dev_blocks, logical)));
            }
        placed = placed && mtk::PlaceLogical(map, m_dev_blocks, fs, bad, counts, numbers.get());
        if (placed || outAlready) continue;
        char line[96];
        std::snprintf(line, sizeof line,
                      "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n", int(inFs),
                      int(SocketNumChange(s + 1)), int(mtk::kRegionLogical * fs.regions - fs.logical_blocks));
        m_prog_api->Post2EvtLog(line);
        if (!m_prog_api->SocketFailReport(AlgorithmTypes::DEV_OP_E(6), uint8_t(1u << s), 0, 1)) stop = true;
    }
    return stop;
}

mtk::Mark MtkRegionScheme::MarkOf(uint32_t index) const
{
    if (index >= kPartitions) return mtk::Mark::None;
    if (m_dwPartitionMFlag[index] == 1) return mtk::Mark::ENFB;
    if (m_dwPartitionMFlag[index] == 2 && MtkRules().resb_mark) return mtk::Mark::RESB;
    return mtk::Mark::None;
}

MtkRegionScheme::Kind MtkRegionScheme::Classify(uint32_t block, uint32_t page, uint32_t& arg) const
{
    if (block == 0 && page == 0) return Kind::BootTable;
    if (block >= m_FS_Start) {
        const uint64_t first = uint64_t(m_FS_Start) + m_logical_blk_num;
        if (m_fs_used && page == 0 && block >= first && block < first + m_region_num) {
            arg = uint32_t(block - first);
            return Kind::Pattern;
        }
        return Kind::Image;
    }
    if (IsPartitionUsed(1) && block == m_dwPartitionStartBlock[1]) {
        if (!m_reserved_span && page == m_pages_per_blk - 1) return Kind::Parameter;
        if (m_reserved_span && page < kFotaPages)
            return page == 0 ? Kind::FotaHeader : page == 1 ? Kind::FotaTable : Kind::FotaList;
    }
    const uint64_t perPage = m_page_size / 4;
    for (uint32_t k = 0; k < m_Codepart_num && k < kPartitions; ++k)
        if (IsPartitionUsed(k) && m_dwPartitionCodeFlag[k] == 1 && m_dwPartitionMFlag[k] == 1 &&
            m_dwPartitionStartBlock[k] == block && mtk::IsMappingPage(page * perPage, m_dwPartitionSize[k])) {
            arg = k;
            return Kind::Mapping;
        }
    return Kind::Image;
}

void MtkRegionScheme::Build(Kind kind, uint32_t arg, uint32_t s, uint32_t page, uint8_t* buf)
{
    const mtk::BlockValues v{m_dwBlockMap[s], m_dev_blocks};
    uint8_t* main = buf;
    uint8_t* spare = buf + m_page_size * m_dev_word_size;
    const uint32_t N = m_Codepart_num;
    bool pattern = false, layout = true;
    uint32_t value = 0;
    uint32_t values[10];
    mtk::Mark marks[10];
    switch (kind) {
        case Kind::BootTable:
            mtk::BootBlockTable(main, v, 0, m_dwPartitionSize[0]);
            break;
        case Kind::Pattern: {
            const uint32_t bad = m_BadBlksInRegion[s] != nullptr ? m_BadBlksInRegion[s][arg] : 0;
            value = bad + mtk::kPatternExtra;
            if (MtkRules().trace)
                dbgprintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", int(s), int(arg), int(bad), int(value));
            mtk::PatternPage(main, value);
            pattern = true;
            break;
        }
        case Kind::Parameter:
        case Kind::FotaList: {
            const uint32_t first = kind == Kind::Parameter ? 1 : 2;
            for (uint32_t i = 0; i < 10; ++i) {
                const uint32_t p = first + i;
                values[i] = p < N ? v(m_dwPartitionStartBlock[p]) : 0;
                marks[i] = MarkOf(p);
            }
            mtk::ListPage(main, values, marks, N - first,
                          kind == Kind::Parameter ? MtkRules().count_bytes : 4);
            break;
        }
        case Kind::FotaHeader:
            mtk::FotaHeaderPage(main);
            layout = false;
            break;
        case Kind::FotaTable: {
            mtk::SpaceEntry entries[14];
            for (uint32_t e = 0; e < 14; ++e) {
                const uint32_t p = 2 + e;
                entries[e] = p < N && p < kPartitions ? mtk::SpaceEntryOf(v, SpanOf(p))
                                                      : mtk::SpaceEntry{false, 0, 0, 0};
            }
            uint8_t uimage[16];
            std::memset(uimage, 0xFF, sizeof uimage);
            mtk::FotaTablePage(main, N - 2, entries, uimage);
            break;
        }
        case Kind::Mapping:
            mtk::MappingPage(main, m_page_size / 4, v, SpanOf(arg), uint64_t(page) * (m_page_size / 4));
            break;
        case Kind::Image:
            return;
    }
    if (!layout) return;
    if (m_ecc2)
        SetSpareAreaValues_Ver2(main, spare, pattern, int(value));
    else
        SetSpareAreaValues(main, spare, pattern, int(value));
}

void MtkRegionScheme::PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                                  ImagePageInfo& win)
{
    BadBlockMgr::PageDataGet(block, page, mode, data, win);
    uint32_t arg = 0;
    const Kind kind = Classify(block, page, arg);
    if (kind == Kind::Image || m_page_buf[0] == nullptr) return;
    const uint8_t* image = data[0];
    mode = DATA_MODE_PER_DUT;
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        uint8_t* buf = m_page_buf[s];
        std::memset(buf, 0xFF, m_page_buf_bytes);
        std::memcpy(buf, image, m_page_sz_bytes);
        Build(kind, arg, s, page, buf);
        data[s] = buf;
    }
}

MtkRegionScheme::~MtkRegionScheme()
{
    for (uint32_t s = 0; s < MAX_SOCKET_NUM; ++s) {
        HostFree(m_dwBlockMap[s]);
        m_dwBlockMap[s] = nullptr;
        delete[] m_page_buf[s];
        m_page_buf[s] = nullptr;
        delete[] m_BadBlksInRegion[s];
        m_BadBlksInRegion[s] = nullptr;
    }
}
