// The host's mass storage as the streaming path sees it: the image held in a file (or in the
// host's image bytes) is streamed, 512 bytes at a time, through the board's mass-storage
// interface into the FPGA's page RAM, and the algorithm steers the stream with the host's
// MassStorageControl. Hooked into a SimHost through its on_mass_storage callback.
//
// MassStorageControl(op, state, position, extra):
//   op 1 query: state 1 (ready; 0 without an image or when made not ready), position = the
//        stream position, extra = the image size; true.
//   op 3 seek (state 1): position must be a multiple of 512 below the image size, else false;
//        the stream moves there and the host preloads it.
//   op 2 report (state 1): the algorithm tells how far it loaded the stream (position = stream
//        position + 512 x sectors it loaded). The host checks that against the sectors the
//        interface loaded since the preload (a mismatch is an error in the board's list), keeps
//        the report, rewinds to the stream position and preloads again, so that the same window
//        can be streamed once more (another device, a verify) without a seek.
//   other ops: false.
// The stream position is the image offset of the preloaded data: the host loads 16 sectors
// (0x2000 bytes) into one half of the page RAM (at 0 or 0x2000, alternating, starting with half
// 0) and sets the interface's current-buffer bit to that half. Before the first query or seek
// the stream stands at image offset 0 and is preloaded at that first query. A query after a run
// that loaded sectors but ended without its report (a raised error) preloads the stream position
// again. Sectors past the end of the image read as 0xFF (and are counted).
//
// The standard page buffers of a streaming build are the two halves of the page RAM: a pass the
// host hands the algorithm in a window of another kind (blocks from the host's memory, the OTP
// pages) may leave its own pages where the preload was. After one (PreloadDiscard) the next query
// preloads the stream position again.
//
// Windows of kind 4 (Window): a buffer of the window's size of the host's own, never the image
// bytes themselves (the streaming path's drain writes into the window's first page). It holds a
// copy of the image bytes (what the OTP pages and schemes that look at window data read), or
// is a scratch area that reads 0, for tests that show the main array is taken from the stream
// alone. A window stays valid until the next Window call or the object's end.
#pragma once
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "include/DevTypes.h"
#include "sim/board/MassStorageIf.h"

namespace sim::board {
class Board;
}

namespace sim::host {

class SimHost;

class MassStorage : public board::MassStorageIf::Source {
public:
    static constexpr uint32_t kSectorBytes = 512;
    static constexpr uint32_t kPreloadSectors = 16;
    static constexpr uint32_t kHalfBytes = kPreloadSectors * kSectorBytes;

    // Hooks into the host's MassStorageControl and becomes the interface's sector source (both
    // undone at destruction, so it must not outlive them); the image is the host's image bytes
    // until ImageFileOpen names a file.
    MassStorage(SimHost& host, board::Board& board);
    ~MassStorage() override;
    MassStorage(const MassStorage&) = delete;
    MassStorage& operator=(const MassStorage&) = delete;

    bool ImageFileOpen(const std::string& path, std::string* error = nullptr);
    // Streams the host's image bytes (SimHost::Image) again.
    void HostImageUse();
    uint64_t ImageSize() const;

    enum class WindowData { Image, Scratch };
    // A kind-4 window over count blocks from firstBlock, blockBytes each (both offsets set).
    // std::out_of_range when the image does not hold the blocks.
    ImagePageInfo Window(uint32_t firstBlock, uint32_t count, uint32_t blockBytes,
                         WindowData data = WindowData::Image);

    bool Control(int op, uint64_t& state, uint64_t& position, uint64_t& extra);
    // A pass of another kind ran: the preload in the page RAM is not the stream's any more.
    void PreloadDiscard() { m_preloadStale = true; }
    bool SectorRead(uint8_t* out) override;

    // ---- faults ----
    void ReadySet(bool ready) { m_ready = ready; }
    void SeekFailSet(bool fail) { m_seekFail = fail; }

    // ---- observation ----
    struct ControlCall {
        int op;
        uint64_t state;
        uint64_t position;
        uint64_t extra;
        bool answer;
    };
    const std::vector<ControlCall>& Calls() const { return m_calls; }
    void CallsClear() { m_calls.clear(); }
    uint64_t Position() const { return m_pos; }
    // Image offset of the next sector the interface takes.
    uint64_t NextSector() const { return m_next; }
    int Seeks() const { return m_seeks; }
    int Preloads() const { return m_preloads; }
    // Half of the page RAM the last preload went to.
    int PreloadHalf() const { return m_half; }
    const std::vector<uint64_t>& Reports() const { return m_reports; }
    uint64_t SectorsPastEnd() const { return m_pastEnd; }

private:
    void Preload();
    void Error(const std::string& text);
    // Image bytes at an offset (0xFF past the end); false when the file cannot be read.
    bool ImageRead(uint64_t offset, uint8_t* out, size_t n);

    SimHost& m_host;
    board::Board& m_board;
    std::ifstream m_file;
    uint64_t m_fileSize = 0;
    bool m_useFile = false;
    bool m_ready = true;
    bool m_seekFail = false;
    bool m_positioned = false;
    bool m_preloadStale = false;
    uint64_t m_pos = 0;
    uint64_t m_next = 0;
    int m_half = 1;  // the first preload goes to half 0
    int m_seeks = 0;
    int m_preloads = 0;
    uint64_t m_pastEnd = 0;
    std::vector<ControlCall> m_calls;
    std::vector<uint64_t> m_reports;
    struct FreeDeleter {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, FreeDeleter> m_window;
    uint64_t m_windowBytes = 0;
};

}  // namespace sim::host
