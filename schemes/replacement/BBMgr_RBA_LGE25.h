// Schemes "RBALGE25" (ID 275) and "RBALGE22" (ID 280): the user area one to one from block 0, two
// table blocks after it whose copies lie on the lowest and the highest good block of the table area
// below the RBA, and a big-endian map page with a 4-bit BCH code over GF(2^14) per 512-byte step;
// the table blocks' other pages are a filler page with the same code.
#pragma once
#include "schemes/replacement/RbaMap.h"

class BBMgrRBALGE25 : public RbaMapMgr {
public:
    using RbaMapMgr::RbaMapMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgrRBALGE25() override;

    // The step codes of one page (main area, spare area).
    void SetSpareAreaValues(uint8_t* main, uint8_t* spare);

protected:
    const Rules& RulesGet() const override;
    Layout LayoutGet() const override;
    void SpareCodeWrite(uint8_t* page) override { SetSpareAreaValues(page, page + m_mainarea_sz_bytes); }
    // The fixed numbers: first RBA block and logical blocks of the user area.
    virtual uint32_t RbaStartFixed() const { return 1984; }
    virtual uint32_t UbaBlocksFixed() const { return 1976; }
};

class BBMgrRBALGE22 : public BBMgrRBALGE25 {
public:
    using BBMgrRBALGE25::BBMgrRBALGE25;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgrRBALGE22() override = default;

protected:
    const Rules& RulesGet() const override;
    uint32_t RbaStartFixed() const override { return 3968; }
    uint32_t UbaBlocksFixed() const override { return 3952; }
};

// The rules of the two schemes, by their error file.
namespace rba_lge {
RbaMapMgr::Rules RulesFor(const char* file);
}
