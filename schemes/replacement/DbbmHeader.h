// The dBBM5.00 header page of the Datalight FlashFX Pro 3.3 and FlashFX Tera schemes: every image
// block at its own number, a socket's bad blocks replaced from the reserved area at the top of
// the device, from the top down past the two header blocks (its highest good blocks), and one
// header with a CRC-32 and an entry per reserved-area block written into the header block.
#pragma once
#include <cstdint>

#include "bbm/BadBlockMgr.h"
#include "schemes/replacement/ReplacementSupport.h"

class DbbmHeaderMgr : public BadBlockMgr {
public:
    // What sets the schemes apart.
    struct Rules {
        const char* file;        // source file of its errors
        const char* dtor;        // destructor trace
        uint32_t default_share;  // reserved blocks per 1024 device blocks without "BB: max allowed"
        bool header_in_highest;  // the header goes to the highest good block (logical block
                                 // m_img_blocks - 1) and names the second; else the reverse
                                 // (logical block m_img_blocks - 2)
    };

    template <class... Geometry>
    explicit DbbmHeaderMgr(const Rules& rules, Geometry... g) : BadBlockMgr(g...), m_rules(rules)
    {
        for (uint32_t i = 0; i < MAX_SOCKET_NUM; ++i) {
            m_HeaderPhyBlockNext[i] = m_dev_blocks - 1;
            m_HeaderPhyBlock[i] = m_dev_blocks - 2;
        }
    }

    void Initialize() override;
    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override { return m_img_blocks; }
    uint32_t NumBlocksReadGet() override { return NumBlocksProgGet(); }
    void PageDataGet(uint32_t block, uint32_t page, DATA_MODE_E& mode, uint8_t* data[4],
                     ImagePageInfo& win) override;
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    ~DbbmHeaderMgr() override;
    // Builds the four headers; returns 0.
    virtual int BMPBufferGenerate();

    // The header logical block.
    uint32_t HeaderLogical() const { return m_img_blocks - (m_rules.header_in_highest ? 1 : 2); }

    uint32_t m_hdr_bytes = 0;                     // L = 48 + 4 x R
    uint8_t* m_hdr_buf[MAX_SOCKET_NUM] = {};      // L + one page of bytes, 0xFF past the header
    uint8_t* m_page_buf[MAX_SOCKET_NUM] = {};     // one page
    uint32_t m_ReservedAreaBlocks = 0;            // R = maximum + 2
    uint32_t m_serial = 0;                        // "Serial Number"
    uint32_t m_HeaderPhyBlock[MAX_SOCKET_NUM];    // second highest good block
    uint32_t m_HeaderPhyBlockNext[MAX_SOCKET_NUM];  // highest good block

protected:
    // Options of the scheme's own, read after "Serial Number" and before the framework's
    // Initialize.
    virtual void SchemeOptionsRead() {}
    // Called for each socket's header page once the header slice is in its main area (the page
    // in the buffer's byte order); spare-area signatures and codes go here.
    virtual void HeaderPageFinish(uint8_t* /*page*/) {}
    const Rules& m_rules;
    repl::ScanFailures m_scan;

private:
    void SocketBuild(uint32_t dut);
};

namespace dbbm {
// "Serial Number" as Initialize reads it, for the option listings.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kSerialNotes[] = {
    {.Name = "Serial Number",
     .Absent = "0",
     .Accepted = "any value: the header's serial number",
     .HasDefault = true}};
// "BB: max allowed" as Initialize reads it: the scheme's own default where the job leaves it out.
inline constexpr const char* kMaxAllowedAccepted =
    "0-2047: the most bad blocks a socket may have (more fail it); the reserved area is this plus the 2 header "
    "blocks at the device's top; larger values give the scheme's default";
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMaxAllowed48Notes[] = {
    {.Name = "BB: max allowed",
     .Absent = "48 (the reserved area: the top 50 blocks)",
     .Accepted = kMaxAllowedAccepted}};
// Header bytes of socket dut (tests and the page builder).
inline const uint8_t* Header(const DbbmHeaderMgr& m, uint32_t dut) { return m.m_hdr_buf[dut]; }
// The sector codes of a header page in natural byte order: for each 512-byte sector k of the main
// area, the complemented three bytes of NANDCalcSwEcc at spare bytes eccPos + 3k onward.
void SectorCodesWrite(uint8_t* page, uint32_t mainBytes, uint32_t eccPos);
// The signature 42 64 D9 12 and the 0x0F byte: spare bytes 2-5 and 1 on 2048-byte pages, 0-3 and 4
// on 512-byte pages. False (nothing written) for any other main-area size.
bool SignatureWrite(uint8_t* spare, uint32_t mainBytes);
}  // namespace dbbm
