// Generic Multiple Partition scheme: the 16 QMP partitions in blocks, with only the data blocks
// of the used partitions in the job (Start and Length checked against the device), per-socket
// tables and a short fixed special bad-block-mark descriptor (spare words 0 and 5) that is handed
// out on small-page devices only. A public base: schemes of other families derive from it and
// call its constructor, destructor, Initialize, BadBlocksReadNotify and BlockNumTranslate.
//
// The tables (m_block_map) hold 0xFFFFFFFF for a logical block without a device block. The
// translation hands the engine a stand-in inside the device for such a socket, and this class's
// page data leaves the socket out; a derived scheme that builds its own page data asks
// UnmappedMask(block) for the sockets to leave out.
#pragma once
#include "schemes/partition/QmpCopy.h"

class BBMgr_GenericMPF : public BBMgr_QmpCopy {
public:
    explicit BBMgr_GenericMPF(const BB_SCHEME_PARAMS& p);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // True only on devices whose main area has at most 512 words.
    bool HasSpecialBBmark() override;
    ~BBMgr_GenericMPF() override;

protected:
    void DescriptorBuild() override;
};

// The 48 QMP keys as this scheme checks them (its schemes under other IDs too): only the data blocks
// of the used partitions take part, in any order of the partitions.
inline constexpr BadBlockMgr::BB_OPTION_NOTE kGenericMpfNotes[] = {
    {.Name = "QMP Partition %d Start",
     .Accepted = "the partition's first block (0-2048), or -1 for an unused partition; larger values stop the job "
                 "with 553",
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d End",
     .Accepted = "the partition's last block (0-2047), or -1; larger values stop the job with 553",
     .Numbered = "1-16"},
    {.Name = "QMP Partition %d Length",
     .Accepted = "the partition's image blocks: Start + Length at most 2048 (else 553), Length at most End - Start + "
                 "1 (else every socket fails); the blocks left are its reserve: a socket with more bad blocks in the "
                 "partition fails",
     .Numbered = "1-16"}};
