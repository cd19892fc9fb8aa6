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

// The options of FlashFX Pro 4.1 (scheme 210, also the upper scheme of the composites), for the
// option listings: the map page's spare area on a 64-byte spare.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kFlashFxPro41Notes[] = {
    {.Name = "ECC1 store from",
     .Absent = "12 (the map page's first copy of the sector codes from spare byte 12)",
     .Accepted =
         "0-61: the spare byte of the first copy (copies closer than 12 bytes hold fewer sectors' codes; "
         "a code on spare byte 0 is a bad-block mark to \"Check BB Marker In DataFile\", so give that 0); "
         "larger values are ignored",
     .HasDefault = true,
     .Default = 12},
    {.Name = "ECC2 store from",
     .Absent = "8 (the second copy from spare byte 8)",
     .Accepted = "0-61: the spare byte of the second copy (spare byte 0 as for the first); larger values are "
                 "ignored",
     .HasDefault = true,
     .Default = 8},
    {.Name = "Block Status Position",
     .Absent = "\"ECC2 store from\" less 1 (spare byte 7), or 3 with \"Hardware ECC\" 1",
     .Accepted =
         "0-63: the spare byte of the map page's status byte 0Fh (at 0 \"Check BB Marker In DataFile\" "
         "takes it for a bad-block mark); larger values (of the low 16 bits): no status byte"},
    {.Name = "FlashFX: Header ECC",
     .Absent = "1 (the map page's spare area gets the status byte and the codes)",
     .Accepted = "0: the map page's spare area stays 0xFF; other values: as absent",
     .HasDefault = true,
     .Default = 1},
    {.Name = "Hardware ECC",
     .Absent = "off (the map page's spare area gets the scheme's sector codes)",
     .Accepted = "1: the map page gets no sector codes, its status byte at spare byte 3; other values as absent"}};
