# Skip schemes, in link (registration) order. Each group keeps its own lines.
set(SCHEME_SOURCES_skip
  # Plain, direct linear, zone, required good blocks, private area, MLC, read-back
  BBMgr_Skip_Atmel_Largepage.cpp
  BBMgr_Skip_With_3ByteECC.cpp
  BBMgr_Skip_BCH24EC.cpp
  BBMgr_SKIP_OMAP4FX7500.cpp
  BBMgr_Skip_with_Check_image_ECC.cpp
  BBMgr_Block0Only.cpp
  BBMgr_Thales_Nav_Skip.cpp
  BBMgr_Skip_Monahans_ECC.cpp
  BBMgr_Magellan_Nav_Skip.cpp
  BBMgr_Skip_BBMark.cpp
  BBMgr_1000_Logical_Block_Skip.cpp
  BBMgr_1000_Logical_Block_Skip_2.cpp
  BBMgr_Skip_Inventec.cpp
  BBMgr_Skip_RGB.cpp
  BBMgr_Skip_PrivateArea.cpp
  BBMgr_EMP_SDKR2A.cpp
  BBMgr_Skip_MLC.cpp
  BBMgr_Skip_MLC2.cpp
  BBMgr_Skip_MLC4.cpp
  BBMgr_Skip_MLC5.cpp
  BBMgr_Skip_MLC3.cpp
  BBMgr_ReadBack.cpp
  # List pages, block tables, mark block, partition header, boot tables
)
