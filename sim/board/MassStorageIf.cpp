/*
 * Lands mass-storage sectors in the streaming page RAM on the simulated clock and marks each
 * landed byte as fresh in m_loaded. StartLoad sets a deadline, Run calls LoadSector for the
 * deadlines that have passed, and nothing lands until the caller advances time. The taking methods
 * clear marks, count both byte-count copies down and feed the CRC. The run variants must leave the
 * same counts, marks and CRC as their byte or word versions, since callers may use either.
 */
#include "MassStorageIf.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "Board.h"
#include "ByteRuns.h"
#include "sim/ose/SimClock.h"

namespace sim::board {

namespace {
// CRC-32 (reflected, polynomial 0xEDB88320) of the counted stream bytes.
const std::array<uint32_t, 256>& CrcTable()
{
    // Built once, on the first call; C++ makes the initialisation of a local static thread-safe.
    static const std::array<uint32_t, 256> t = [] {
        std::array<uint32_t, 256> r{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Eight steps, low bit first. For i = 128, seven plain shifts bring the bit down to 1
            // and the eighth step yields 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            r[i] = c;
        }
        return r;
    }();
    return t;
}

// The same CRC eight bytes at a time (slicing by eight: table k is table 0 advanced k bytes).
const std::array<std::array<uint32_t, 256>, 8>& CrcTables8()
{
    static const std::array<std::array<uint32_t, 256>, 8> t = [] {
        std::array<std::array<uint32_t, 256>, 8> r{};
        r[0] = CrcTable();
        // Entry k is made from entry k - 1 of the same i, so k must run upward and table 0 must be
        // complete first.
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 8; ++k) r[k][i] = (r[k - 1][i] >> 8) ^ r[0][r[k - 1][i] & 0xFF];
        return r;
    }();
    return t;
}

// Continues a raw CRC state with no inversion at either end, so consecutive runs chain. For n = 19
// the sliced loop takes 16 bytes and the tail loop 3; n = 0 returns crc unchanged.
uint32_t CrcRun(uint32_t crc, const uint8_t* p, size_t n)
{
    const auto& t = CrcTables8();
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        // Assembled byte by byte, so neither alignment nor the host's byte order matters. The
        // first byte has seven more behind it in the group and therefore goes through table 7.
        const uint32_t lo = crc ^ (uint32_t(p[k]) | uint32_t(p[k + 1]) << 8 | uint32_t(p[k + 2]) << 16 |
                                   uint32_t(p[k + 3]) << 24);
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][p[k + 4]] ^ t[2][p[k + 5]] ^ t[1][p[k + 6]] ^ t[0][p[k + 7]];
    }
    for (; k < n; ++k) crc = t[0][(crc ^ p[k]) & 0xFF] ^ (crc >> 8);
    return crc;
}

constexpr uint32_t kErrors =
    MassStorageIf::kErrSource | MassStorageIf::kErrAddress | MassStorageIf::kErrOverrun;
}  // namespace

MassStorageIf::MassStorageIf(Board& board) : m_b(board), m_loaded(kRamBytes, 0) {}

// ---------------------------------------------------------------------------------------------
// Registers

uint32_t MassStorageIf::CtrlRead() const
{
    // A stuck busy affects only what is read; loads still run and finish underneath.
    const bool busy = m_loading || m_faults.stuckBusy;
    return (m_ctrl & ~(kBusy | kErrors | kLoad)) | (busy ? kBusy : 0) | m_err |
           (m_faults.forcedErrors & kErrors);
}

void MassStorageIf::CtrlWrite(uint32_t v)
{
    // The stored bits change even when the strobe below is refused. LoadSector reads kWrap for
    // each sector, so a load in progress follows a changed wrap mode.
    m_ctrl = v & ~(kBusy | kErrors | kLoad);
    if (!(v & kLoad)) return;
    if (m_loading) {
        m_b.BoardError("mass-storage load strobe while a load is in progress");
        return;
    }
    ++m_counters.loads;
    m_hostLoad = false;
    // The field holds the sector count minus one: v = 0x03020000 gives 3 + 1 = 4 sectors, and the
    // range is 1 to 64.
    StartLoad(((v >> 24) & 0x3F) + 1);
}

uint32_t MassStorageIf::PageAddrRead() const
{
    // Bits 0-2 are undefined: they change from read to read.
    m_garbage = (m_garbage + 5) & 7;
    // With m_wp = 0x1200 this reads 0x2400 to 0x2407. Stepping by 5 modulo 8 visits all eight low
    // values before one repeats.
    return ((m_wp << 1) & ~7u) | m_garbage;
}

void MassStorageIf::PageAddrWrite(uint32_t v)
{
    // Reported but still carried out: the next sector of the running load goes to the new address.
    if (m_loading) m_b.BoardError("mass-storage page address written while a load is in progress");
    m_wp = v >> 1;
}

void MassStorageIf::ByteCountWrite(int copy, uint32_t v)
{
    // Writing either copy re-arms both once-only reports, so each newly programmed transfer can
    // report again.
    m_count[copy & 1] = v;
    m_countMismatchReported = false;
    m_staleReported = false;
}

// ---------------------------------------------------------------------------------------------
// Loads

void MassStorageIf::StartLoad(uint32_t sectors)
{
    m_err = 0;
    m_remaining = sectors;
    m_loading = sectors > 0;
    // With the default timing a load started at 0 lands its first sector at 22,000 ns and its
    // second at 42,000 ns.
    m_nextNs = SimClock::NowNs() + m_timing.startNs + m_timing.sectorNs;
}

void MassStorageIf::Run(uint64_t nowNs)
{
    while (m_loading && m_nextNs <= nowNs) LoadSector();
}

void MassStorageIf::LoadSector()
{
    if (m_b.m_qvRam.empty()) {
        m_b.BoardError("mass-storage load on a build without streaming page RAM");
        m_err |= kErrAddress;
        return Stop();
    }
    const bool wrap = (m_ctrl & kWrap) != 0;
    if (wrap) m_wp %= kRamBytes;
    // Without wrap a sector must fit whole. At 0x4700 it would end at 0x4900, past 0x4800, so
    // nothing is written; in wrap mode 256 bytes go to 0x4700 and 256 to 0.
    if (!wrap && m_wp + kSectorBytes > kRamBytes) {
        m_err |= kErrAddress;
        return Stop();
    }
    uint8_t buf[kSectorBytes];
    // m_delivered runs on across strobed and host loads. The injected failure is tested before
    // SectorRead, so it takes no sector from the source.
    const bool sourceOk = m_faults.sourceFailAfter < 0 || int64_t(m_delivered) < m_faults.sourceFailAfter;
    if (m_source == nullptr || !sourceOk || !m_source->SectorRead(buf)) {
        m_err |= kErrSource;
        return Stop();
    }
    ++m_delivered;
    const bool overrun = m_b.m_machine->ReservesAny(&m_b.m_qvRam, m_wp % kRamBytes, kSectorBytes);
    RingPieces(m_wp, kRamBytes, kSectorBytes, [&](uint32_t at, size_t k, size_t len) {
        std::memcpy(&m_b.m_qvRam[at], buf + k, len);
        std::memset(&m_loaded[at], 1, len);
    });
    // An overrun is recorded after the bytes have landed, and the load goes on. The message needs
    // m_wp before it advances.
    if (overrun) {
        m_err |= kErrOverrun;
        char t[120];
        std::snprintf(t, sizeof t,
                      "mass-storage load at page-RAM 0x%04X overran the running state-machine page",
                      unsigned(m_wp));
        m_b.BoardError(t);
    }
    m_wp += kSectorBytes;
    if (wrap) m_wp %= kRamBytes;
    if (m_hostLoad) {
        ++m_counters.hostSectors;
    } else {
        ++m_counters.sectors;
        ++m_counters.sectorsSinceHostLoad;
    }
    if (--m_remaining == 0) return Stop();
    // Counted from the previous deadline, not from now, so a late Run lands sectors at their due
    // times without drift.
    m_nextNs += m_timing.sectorNs;
}

void MassStorageIf::HostLoad(uint32_t byteAddr, uint32_t sectors, int half)
{
    // The host waits for a transfer still in progress before it repositions its stream.
    if (m_loading) {
        // Landing time of the last sector: with three left and the next due at 42,000 ns, 42,000 +
        // 2 * 20,000 = 82,000. The marks may be dropped only after that, or the old load would
        // leave fresh ones behind.
        SimClock::AdvanceTo(m_nextNs + uint64_t(m_remaining - 1) * m_timing.sectorNs);
        Run(SimClock::NowNs());
    }
    std::fill(m_loaded.begin(), m_loaded.end(), 0);
    ++m_clears;
    m_ctrl = half ? (m_ctrl | kBuffer) : (m_ctrl & ~kBuffer);
    m_wp = byteAddr;
    ++m_counters.hostLoads;
    m_counters.sectorsSinceHostLoad = 0;
    m_hostLoad = true;
    StartLoad(sectors);
}

// ---------------------------------------------------------------------------------------------
// Taking bytes

void MassStorageIf::Count(uint8_t b)
{
    // Callers make sure at least one copy is non-zero. Each copy stops at zero by itself, so
    // copies of 5 and 3 count five bytes in all.
    if (m_count[0] != m_count[1] && !m_countMismatchReported) {
        m_countMismatchReported = true;
        char t[120];
        std::snprintf(t, sizeof t, "byte-count copies differ (%u and %u) at a counted transfer",
                      unsigned(m_count[0]), unsigned(m_count[1]));
        m_b.BoardError(t);
    }
    if (m_count[0] > 0) --m_count[0];
    if (m_count[1] > 0) --m_count[1];
    ++m_counters.countedBytes;
    if (m_crcOn) m_crc = CrcTable()[(m_crc ^ b) & 0xFF] ^ (m_crc >> 8);
}


size_t MassStorageIf::LoadedRun(uint32_t off, size_t n) const
{
    // The value n doubles as "no gap found yet", which makes later ring pieces return at once
    // after the first gap.
    size_t loaded = n;
    RingPieces(off % kRamBytes, kRamBytes, n, [&](uint32_t at, size_t k, size_t len) {
        if (loaded != n) return;
        const uint8_t* marks = &m_loaded[at];
        if (const void* z = std::memchr(marks, 0, len)) loaded = k + size_t(static_cast<const uint8_t*>(z) - marks);
    });
    return loaded;
}

size_t MassStorageIf::MachineTakeRun(uint32_t off, const uint8_t* bytes, size_t n)
{
    size_t stale = n;
    RingPieces(off % kRamBytes, kRamBytes, n, [&](uint32_t at, size_t k, size_t len) {
        uint8_t* marks = &m_loaded[at];
        if (stale == n)
            if (const void* z = std::memchr(marks, 0, len)) stale = k + size_t(static_cast<const uint8_t*>(z) - marks);
        std::memset(marks, 0, len);
    });
    // Equal copies count down together while they are not zero.
    const size_t counted = m_count[0] < n ? m_count[0] : n;
    // Relies on equal copies, as both drop by an amount bounded by the first alone. With 3 pending
    // and n = 10, three bytes are counted and enter the CRC, yet all ten marks are cleared.
    m_count[0] -= uint32_t(counted);
    m_count[1] -= uint32_t(counted);
    m_counters.machineBytes += counted;
    m_counters.countedBytes += counted;
    if (m_crcOn) m_crc = CrcRun(m_crc, bytes, counted);
    return stale;
}

void MassStorageIf::OnProcessorLoad(uint32_t off, uint32_t word)
{
    if (m_count[0] == 0 && m_count[1] == 0) return;
    ++m_clears;
    // The count is tested again for each byte: with 2 pending, the word's two high bytes are taken
    // and the other two keep their marks.
    for (uint32_t k = 0; k < 4 && (m_count[0] != 0 || m_count[1] != 0); ++k) {
        const uint32_t o = (off + k) % kRamBytes;
        if (m_loaded[o] == 0 && !m_staleReported) {
            m_staleReported = true;
            char t[120];
            std::snprintf(t, sizeof t,
                          "counted processor load of page-RAM byte 0x%04X, which the stream has not loaded",
                          unsigned(o));
            m_b.BoardError(t);
        }
        m_loaded[o] = 0;
        Count(uint8_t(word >> (24 - 8 * k)));
    }
}

void MassStorageIf::OnProcessorStore(uint32_t off)
{
    ++m_clears;
    if (off + 4 <= kRamBytes) {
        std::memset(&m_loaded[off], 0, 4);
        return;
    }
    // A word at 0x47FE clears 0x47FE, 0x47FF, 0 and 1.
    for (uint32_t k = 0; k < 4; ++k) m_loaded[(off + k) % kRamBytes] = 0;
}

void MassStorageIf::OnProcessorLoadRun(uint32_t off, const uint8_t* bytes, size_t n)
{
    if (m_count[0] == 0 && m_count[1] == 0) return;
    if (m_count[0] != m_count[1]) {
        // Each counted byte reports the differing copies: word by word.
        for (size_t j = 0; j < n; ++j) OnProcessorLoad(off + uint32_t(4 * j), LoadBe32(bytes + 4 * j));
        return;
    }
    // Equal copies: the first c bytes are counted, every word that begins while the count is
    // pending clears marks.
    const size_t c = std::min<size_t>(m_count[0], 4 * n);
    m_clears += (c + 3) / 4;
    RingPieces(off % kRamBytes, kRamBytes, c, [&](uint32_t at, size_t, size_t len) {
        uint8_t* marks = &m_loaded[at];
        if (!m_staleReported) {
            if (const void* z = std::memchr(marks, 0, len)) {
                m_staleReported = true;
                char t[120];
                std::snprintf(
                    t, sizeof t,
                    "counted processor load of page-RAM byte 0x%04X, which the stream has not loaded",
                    unsigned(at + (static_cast<const uint8_t*>(z) - marks)));
                m_b.BoardError(t);
            }
        }
        std::memset(marks, 0, len);
    });
    m_count[0] -= uint32_t(c);
    m_count[1] -= uint32_t(c);
    m_counters.countedBytes += c;
    if (m_crcOn) m_crc = CrcRun(m_crc, bytes, c);
}

void MassStorageIf::OnProcessorStoreRun(uint32_t off, size_t n)
{
    // Adds n, as n single stores would, though the marks are cleared in one sweep.
    m_clears += n;
    RingPieces(off % kRamBytes, kRamBytes, 4 * n,
               [&](uint32_t at, size_t, size_t len) { std::memset(&m_loaded[at], 0, len); });
}

}  // namespace sim::board
