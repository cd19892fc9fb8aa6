/*
 * Supplies an image, either an open file or the host's own buffer, to the board model's
 * mass-storage interface and answers the host's mass-storage control calls. The constructor hooks
 * the object into both sides. A control call that sets the stream up goes through Preload, which
 * asks the interface to load one half of the page RAM; SectorRead then hands out sectors in order.
 * m_pos is where the stream was last set up and m_next is the next sector to hand out, so the two
 * drift apart as sectors are read. Window is a separate path that copies a range of blocks into
 * one reusable buffer.
 */
#include "MassStorage.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "SimHost.h"
#include "sim/board/Board.h"

namespace sim::host {

// The window buffer comes from calloc, so it has to go back through free, not delete.
void MassStorage::FreeDeleter::operator()(uint8_t* p) const
{
    std::free(p);
}

MassStorage::MassStorage(SimHost& host, board::Board& board) : m_host(host), m_board(board)
{
    // The callback captures this, and its reference arguments carry the answers back to the
    // caller.
    m_host.on_mass_storage = [this](int op, uint64_t& state, uint64_t& position, uint64_t& extra) {
        return Control(op, state, position, extra);
    };
    m_board.MassStorage().SourceSet(this);
}

MassStorage::~MassStorage()
{
    // Both hooks point at this object, so they are removed here; the host and the board must still
    // exist at this point.
    m_host.on_mass_storage = nullptr;
    m_board.MassStorage().SourceSet(nullptr);
}

void MassStorage::Error(const std::string& text)
{
    m_board.ErrorReport("host mass storage: " + text);
}

// ---------------------------------------------------------------------------------------------
// The image

bool MassStorage::ImageFileOpen(const std::string& path, std::string* error)
{
    m_file.close();
    m_file.clear();
    m_file.open(path, std::ios::binary);
    if (!m_file) {
        if (error != nullptr) *error = "cannot open " + path;
        m_useFile = false;
        return false;
    }
    m_file.seekg(0, std::ios::end);
    m_fileSize = uint64_t(m_file.tellg());
    m_useFile = true;
    // Forces the next op 1 to start the stream again at offset 0, since the old position belonged
    // to another image.
    m_positioned = false;
    return true;
}

void MassStorage::HostImageUse()
{
    m_file.close();
    m_useFile = false;
    m_positioned = false;
}

uint64_t MassStorage::ImageSize() const
{
    return m_useFile ? m_fileSize : m_host.Image().size();
}

bool MassStorage::ImageRead(uint64_t offset, uint8_t* out, size_t n)
{
    const uint64_t size = ImageSize();
    // Comparing size - offset with n avoids overflow in offset + n. With size 0x1300, offset
    // 0x1200 and n 0x200, avail is 0x100 and the other 0x100 bytes read 0xFF.
    const size_t avail = offset >= size ? 0 : size_t(size - offset < n ? size - offset : n);
    std::memset(out + avail, 0xFF, n - avail);  // past the end of the image
    if (avail == 0) return true;
    if (!m_useFile) {
        std::memcpy(out, m_host.Image().data() + offset, avail);
        return true;
    }
    // A short read leaves failbit set, and seekg does nothing while it is set, so without this one
    // failure would spoil later reads.
    m_file.clear();
    m_file.seekg(std::streamoff(offset));
    m_file.read(reinterpret_cast<char*>(out), std::streamsize(avail));
    const size_t got = size_t(m_file.gcount());
    std::memset(out + got, 0xFF, avail - got);
    return got == avail;
}

ImagePageInfo MassStorage::Window(uint32_t firstBlock, uint32_t count, uint32_t blockBytes, WindowData data)
{
    // The products are widened to 64 bits first: block 2, count 3 and 0x20000 bytes per block give
    // first 0x40000 and bytes 0x60000.
    const uint64_t first = uint64_t(firstBlock) * blockBytes;
    const uint64_t bytes = uint64_t(count) * blockBytes;
    if (count == 0 || blockBytes == 0 || first + bytes > ImageSize())
        throw std::out_of_range("mass-storage window past the end of the image");
    // The buffer only grows and is shared, so a new call overwrites or frees what an earlier
    // window points to. The null test covers an allocation that failed before.
    if (bytes > m_windowBytes || !m_window) {
        // calloc: a large scratch area costs no memory until it is written.
        m_window.reset(static_cast<uint8_t*>(std::calloc(size_t(bytes), 1)));
        if (!m_window) throw std::bad_alloc();
        m_windowBytes = bytes;
    } else if (data == WindowData::Scratch) {
        std::memset(m_window.get(), 0, size_t(bytes));
    }
    // An image window is filled whole (bytes past the image read 0xFF).
    if (data == WindowData::Image && !ImageRead(first, m_window.get(), size_t(bytes)))
        throw std::runtime_error("mass-storage image cannot be read");
    ImagePageInfo w;
    w.beg_data_p = m_window.get();
    // The end pointer is inclusive: it addresses the last byte, which is why a zero count is
    // rejected above.
    w.end_data_p = w.beg_data_p + (bytes - 1);
    w.OffsetSet(first);
    w.sector_num = firstBlock;
    w.num_sectors = count;
    w.kind = 4;
    return w;
}

// ---------------------------------------------------------------------------------------------
// The stream

void MassStorage::Preload()
{
    // Alternates between 0 and 1, so each preload goes to the other half than the one before.
    m_half ^= 1;
    ++m_preloads;
    m_preloadStale = false;
    // The interface finishes a transfer in progress (from the old position) before it starts
    // the new one, whose sectors it reads as time goes on.
    m_board.MassStorage().HostLoad(uint32_t(m_half) * kHalfBytes, kPreloadSectors, m_half);
    m_next = m_pos;
}

bool MassStorage::SectorRead(uint8_t* out)
{
    // Counts sectors that start at or past the end; they still succeed and read 0xFF.
    if (m_next >= ImageSize()) ++m_pastEnd;
    const bool ok = ImageRead(m_next, out, kSectorBytes);
    m_next += kSectorBytes;
    return ok;
}

bool MassStorage::Control(int op, uint64_t& state, uint64_t& position, uint64_t& extra)
{
    // Copied before the switch because op 1 overwrites the arguments; the log keeps what the
    // caller passed.
    const ControlCall in{op, state, position, extra, false};
    bool answer = false;
    switch (op) {
        case 1:
            if (!m_positioned && m_ready && ImageSize() != 0) {
                m_positioned = true;
                m_pos = 0;
                Preload();
            } else if (m_positioned &&
                       (m_preloadStale || m_board.MassStorage().CountersGet().sectorsSinceHostLoad != 0)) {
                // The last run went on past the preload and ended without its report (a raised
                // error), or a pass of another kind used the page RAM since: the stream is no
                // longer where the position says, so it is set up again.
                Preload();
            }
            state = (m_ready && ImageSize() != 0) ? 1 : 0;
            position = m_pos;
            extra = ImageSize();
            answer = true;
            break;
        case 3:
            // A refused seek leaves the position and the stream as they were, but the call is
            // still logged below.
            if (state != 1 || m_seekFail || !m_ready || position % kSectorBytes != 0 ||
                position >= ImageSize())
                break;
            ++m_seeks;
            m_positioned = true;
            m_pos = position;
            Preload();
            answer = true;
            break;
        case 2: {
            if (state != 1) break;
            m_reports.push_back(position);
            const uint64_t loaded = m_board.MassStorage().CountersGet().sectorsSinceHostLoad;
            const uint64_t expected = m_pos + loaded * kSectorBytes;
            if (position != expected) {
                char t[200];
                std::snprintf(
                    t, sizeof t,
                    "position reported 0x%llX, but the interface loaded %llu sectors after the stream at "
                    "0x%llX (0x%llX)",
                    (unsigned long long)position, (unsigned long long)loaded, (unsigned long long)m_pos,
                    (unsigned long long)expected);
                Error(t);
            }
            Preload();
            answer = true;
            break;
        }
        default:
            break;
    }
    m_calls.push_back({in.op, in.state, in.position, in.extra, answer});
    return answer;
}

}  // namespace sim::host
