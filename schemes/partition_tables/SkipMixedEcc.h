// The partition layer of the skip schemes for targets with on-chip ECC and a boot map: 16 QMP
// partitions (all 48 keys required), the gap rule that switches blocks without partition data out of
// the job (data blocks keep the job's own selection), per-socket tables with 0xFFFFFFFF for blocks no
// partition covers, bad blocks skipped inside each partition.
//
// The used partitions need not form a run from partition 1: an unused one between them is passed
// over. They must ascend without overlap and hold their data ("Partition overlap.", "Partition length
// exceeds partition size.", End at or beyond the device "Partition End Address exceeds device
// size.").
#pragma once
#include "schemes/partition/QmpCopy.h"

constexpr BBMgr_QmpCopy::Rules SkipMixedEccRules(const char* file, const char* dtorText)
{
    return {.file = file,
            .prefix = "QMP",
            .keys = &partition::kQmpKeys,
            .rule = BBMgr_QmpCopy::SwitchRule::Gaps,
            .text = partition::ReserveText::Skt,
            .checks = partition::kCheckEndInside | partition::kCheckUsedLength | partition::kCheckUsedOverlap,
            .dtor_text = dtorText};
}
