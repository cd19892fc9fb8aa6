// Model of the streaming builds' mass-storage interface: it moves 512-byte sectors from the
// host's mass storage (a Source the host stand-in supplies) into the FPGA's streaming page RAM,
// a ring of 0x4800 bytes that the state machine programs and compares from.
//
// Registers:
//   0xFA800218 control: bit 10 busy (a load in progress); bit 11 the source failed (no sector:
//              stream ended or read error); bit 12 the load would run past the end of the page
//              RAM with the wrap mode off; bit 13 overrun: the load wrote page-RAM bytes that the
//              running state-machine operation was using. The error flags describe the last
//              load and clear when the next one starts. Bit 14 the page-RAM half the stream's
//              buffered data begins in (read) / buffer select (written; the host's preload sets
//              it too); bit 17 load strobe: starts a load of bits 24-29 + 1 sectors at the page
//              address (reads 0); bit 23 address wrap mode; bits 30-31 page-RAM multiplexer
//              (2 = the state machine takes its data from the RAM). A strobe while busy is refused
//              (board error).
//   B+0x250    page address: written with twice the page-RAM byte address where the next sector
//              goes; reads twice the current address with bits 0-2 undefined (they vary). It
//              advances by 512 per sector (modulo 0x4800 in wrap mode). Written while busy: board
//              error.
//   0xFA800228, 0xFA800240 byte counts: bytes of the next streaming transfer. While they are
//              non-zero, page-RAM bytes taken by the state machine's stream input or by processor
//              loads of the page RAM are counted (and, once CountedCrcReset has started one,
//              added to a CRC-32 for the tests); both
//              copies count down and read the bytes still to come. Copies that differ when a
//              counted byte is taken are a board error.
//
// Each sector takes Timing::sectorNs of simulated time (after startNs for the first one); its
// bytes land in the RAM when it completes. Every byte keeps a "loaded" mark until it is taken;
// the state machine's stream input refuses bytes without it (StateMachine.h), and a counted
// processor load of such a byte is a board error. Processor stores into the page RAM clear the
// marks (the bytes are no longer stream data).
//
// Host side: HostLoad is the host firmware positioning its stream: it waits for a pending load,
// drops every mark, and loads sectors at an address it names, recording which half it chose.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim::board {

class Board;

class MassStorageIf {
public:
    static constexpr uint32_t kSectorBytes = 512;
    static constexpr uint32_t kRamBytes = 0x4800;
    static constexpr uint32_t kBusy = 0x400;
    static constexpr uint32_t kErrSource = 0x800;
    static constexpr uint32_t kErrAddress = 0x1000;
    static constexpr uint32_t kErrOverrun = 0x2000;
    static constexpr uint32_t kBuffer = 0x4000;
    static constexpr uint32_t kLoad = 0x20000;
    static constexpr uint32_t kWrap = 0x800000;
    static constexpr uint32_t kMuxMask = 0xC0000000u;
    static constexpr uint32_t kMuxMachine = 0x80000000u;

    // Where the sectors come from: the host's mass storage, read in stream order.
    class Source {
    public:
        virtual ~Source() = default;
        // Fills out[0..511] with the next sector; false when there is none.
        virtual bool SectorRead(uint8_t* out) = 0;
    };

    struct Timing {
        uint64_t startNs = 2'000;
        uint64_t sectorNs = 20'000;
    };
    struct Faults {
        bool stuckBusy = false;        // busy reads set whatever happens
        uint32_t forcedErrors = 0;     // error bits (11-13) that always read set
        int64_t sourceFailAfter = -1;  // sectors delivered before the source fails (-1: never)
    };
    struct Counters {
        uint64_t loads = 0;    // strobed loads
        uint64_t sectors = 0;  // sectors written by strobed loads
        uint64_t hostLoads = 0;
        uint64_t hostSectors = 0;           // sectors written by host loads
        uint64_t countedBytes = 0;          // bytes taken while a byte count was pending
        uint64_t machineBytes = 0;          // of those, taken by the state machine
        uint64_t sectorsSinceHostLoad = 0;  // strobed sectors since the last host load
    };

    explicit MassStorageIf(Board& board);

    bool Active() const { return m_loading; }
    // A sector lands by nowNs.
    bool Due(uint64_t nowNs) const { return m_loading && m_nextNs <= nowNs; }
    // When the next sector lands (while Active).
    uint64_t NextLandingNs() const { return m_nextNs; }
    // Sectors landed so far (each sets loaded marks), and times marks were cleared other than by
    // the state machine taking bytes.
    uint64_t Landed() const { return m_delivered; }
    uint64_t Clears() const { return m_clears; }
    void Advance(uint64_t nowNs)
    {
        if (m_loading && m_nextNs <= nowNs) Run(nowNs);
    }
    void SourceSet(Source* s) { m_source = s; }

    // ---- registers ----
    uint32_t CtrlRead() const;
    void CtrlWrite(uint32_t v);
    uint32_t PageAddrRead() const;
    void PageAddrWrite(uint32_t v);
    uint32_t ByteCount(int copy) const { return m_count[copy & 1]; }
    void ByteCountWrite(int copy, uint32_t v);
    // Board side: the storable control bits (no strobe), the page address register.
    void CtrlSet(uint32_t v) { m_ctrl = v & ~(kBusy | kErrSource | kErrAddress | kErrOverrun | kLoad); }
    uint32_t PageAddrRaw() const { return m_wp << 1; }

    // ---- accesses from the processor and the state machine ----
    void OnProcessorLoad(uint32_t byteOffset, uint32_t word);
    void OnProcessorStore(uint32_t byteOffset);
    // n loads (stores) of consecutive words from byteOffset on, as n OnProcessorLoad
    // (OnProcessorStore) calls would take them; bytes: the words' bytes (the RAM's own).
    void OnProcessorLoadRun(uint32_t byteOffset, const uint8_t* bytes, size_t n);
    void OnProcessorStoreRun(uint32_t byteOffset, size_t n);
    // The state machine takes one byte of the stream; false when it was not loaded.
    bool MachineTake(uint32_t byteOffset, uint8_t value)
    {
        byteOffset %= kRamBytes;
        const bool fresh = m_loaded[byteOffset] != 0;
        m_loaded[byteOffset] = 0;
        if (m_count[0] != 0 || m_count[1] != 0) {
            ++m_counters.machineBytes;
            Count(value);
        }
        return fresh;
    }

    // The state machine takes the n bytes from byteOffset on (ring order) with equal byte-count
    // copies, as n MachineTake calls would; the index of the first byte that was not loaded (n:
    // none).
    size_t MachineTakeRun(uint32_t byteOffset, const uint8_t* bytes, size_t n);

    // ---- host side ----
    void HostLoad(uint32_t byteAddr, uint32_t sectors, int half);

    // ---- observation ----
    Timing& TimingGet() { return m_timing; }
    Faults& FaultsGet() { return m_faults; }
    const Counters& CountersGet() const { return m_counters; }
    void CountersClear() { m_counters = {}; }
    // CRC-32 of the counted bytes since the last CountedCrcReset (the first one starts it).
    uint32_t CountedCrc() const { return ~m_crc; }
    void CountedCrcReset()
    {
        m_crc = 0xFFFFFFFFu;
        m_crcOn = true;
    }
    // How many of the n bytes from byteOffset on (ring order) are loaded before the first that
    // is not (n: all of them).
    size_t LoadedRun(uint32_t byteOffset, size_t n) const;
    uint32_t WritePointer() const { return m_wp; }

private:
    void Run(uint64_t nowNs);
    void LoadSector();
    void StartLoad(uint32_t sectors);
    void Stop() { m_loading = false; }
    void Count(uint8_t b);

    Board& m_b;
    Source* m_source = nullptr;
    Timing m_timing;
    Faults m_faults;
    Counters m_counters;
    uint32_t m_ctrl = 0;
    uint32_t m_err = 0;
    uint32_t m_wp = 0;
    mutable uint32_t m_garbage = 0;
    uint32_t m_count[2] = {0, 0};
    bool m_countMismatchReported = false;
    bool m_staleReported = false;
    uint32_t m_crc = 0xFFFFFFFFu;
    bool m_crcOn = false;
    bool m_loading = false;
    bool m_hostLoad = false;
    uint32_t m_remaining = 0;
    uint64_t m_nextNs = 0;
    uint64_t m_delivered = 0;
    uint64_t m_clears = 0;
    std::vector<uint8_t> m_loaded;
};

}  // namespace sim::board
