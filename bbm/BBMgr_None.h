// Scheme "None": the image block for block on every socket, bad blocks ignored.
#pragma once
#include "bbm/BadBlockMgr.h"

class BBMgr_None : public BadBlockMgr {
public:
    explicit BBMgr_None(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    void BlockNumTranslate(uint32_t block, uint32_t phys[4]) override;
    uint32_t NumBlocksProgGet() override;
    uint32_t NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;
    ~BBMgr_None() override;
};

// "Bad Block Marker Offset" as the schemes read it that move the factory mark when it is 1 (None,
// Skip_MX31, 1000 Logical Block Skip); accepted says where the mark goes.
constexpr BadBlockMgr::BB_OPTION_NOTE MarkerOffsetNote(const char* accepted)
{
    return {.Name = "Bad Block Marker Offset",
            .Absent = "0 (the engine's mark position)",
            .Accepted = accepted,
            .HasDefault = true,
            .Default = 0};
}
inline constexpr BadBlockMgr::BB_OPTION_NOTE kMarkerOffset48Notes[] = {
    MarkerOffsetNote("1: the factory scan reads the marks at spare byte 48; other values change nothing")};
