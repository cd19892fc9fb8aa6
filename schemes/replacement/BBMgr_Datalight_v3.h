// Scheme "Datalight FlashFX Pro 3.0" (ID 76) and the base of the FlashFX Pro 4.1 schemes: a reserve
// of 24/1024 of the device at its top, the map blocks on the lowest two neighbouring free entries
// from the top, replacements from the top down passing bad blocks and the map blocks.
#pragma once
#include "schemes/replacement/FlashFxMap.h"

class BBMgrDatalight_v3 : public FlashFxMgr {
public:
    using FlashFxMgr::FlashFxMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgrDatalight_v3() override;
    // Fills one socket's map and its replacements; returns the upper map block.
    virtual uint32_t BlockMapGenerate(int socket, uint32_t* map, bool fromTop);

protected:
    const Rules& RulesGet() const override;
    void SocketMapBuild(uint32_t dut, uint32_t* map) override;
};
