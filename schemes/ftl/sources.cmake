# Flash-translation-layer image schemes, in link (registration) order. Each group keeps its own
# lines.
set(SCHEME_SOURCES_ftl
  # File-system records: Pantech system block, PocketMory VFL context
  BBMgr_PantechH9_Skip.cpp
  BBMgr_SAM_PocketMory.cpp
  # MTK region schemes: the shared region engine and page builders, then the schemes
  MtkRegions.cpp
  MtkRegionScheme.cpp
  BBMgr_MTK.cpp
  BBMgr_MTK_FDM45.cpp
  # MTK WCT schemes: FMD5 region records, the WCT machinery, then the schemes
  Fmd5Records.cpp
  MtkWctScheme.cpp
  BBMgr_MTK_WCT.cpp
  BBMgr_MTK_WCT_V306.cpp
  BBMgr_MTK_WCT_V310.cpp
  # Image partition tables: UBIFS, HUMAX UBI; patched table pages
  UbiPartitionTable.cpp
  BBMgr_UBIFS.cpp
  BBMgr_HUMAX_UBI.cpp
  BBMgr_Skip_Partition_Table.cpp
)
