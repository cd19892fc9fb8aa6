# Replacement-area schemes, in link (registration) order. Each group keeps its own lines.
set(SCHEME_SOURCES_replacement
  # Shared replacement support, relocation tables, Boot Rom, File System style, PAN No Map
  ReplacementSupport.cpp
  RelocationTable.cpp
  BBMgr_Monahans.cpp
  BBMgr_Monahans_AtmelECC.cpp
  BBMgr_Monahans_InternalECC.cpp
  BBMgr_Monahans_InternalECC_V2.cpp
  BBMgr_Monahans_with_BCH_ECC.cpp
  BBMgr_BootRom.cpp
  BBMgr_FS.cpp
  PanNoMap.cpp
  BBMgr_PAN_No_Map.cpp
  BBMgr_PAN_No_Map_Config.cpp
)
