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
  # FlashFX block-map pages (Pro 3.0, 4.1, OMAP, MarvelECC, TI X-Loader) and the two composites
  FlashFxMap.cpp
  BBMgr_Datalight_v3.cpp
  BBMgr_Datalight_v41.cpp
  BBMgr_Datalight_v41_OMAP.cpp
  BBMgr_Datalight_v3_MVECC.cpp
  BBMgr_TI_XL_FFX3.cpp
  FlashFxComposite.cpp
  BBMgr_Monahans_FX41_MIX.cpp
  BBMgr_QualcommMPF_21_FlashFX_Pro_4.cpp
  # HiFFS map sectors, Motorola tables, Lexmark RBA with table read-back
  BBMgr_TD_HIFFS.cpp
  BBMgr_HiFFS_ADI.cpp
  BBMgr_Motorola_NAND.cpp
  BBMgr_Lexmark_RBA.cpp
  # dBBM5.00 header page (FlashFX Pro 3.3, BCM5892, FlashFX Tera)
  DbbmHeader.cpp
  BBMgr_Datalight_v33.cpp
  BBMgr_Datalight_v33_BCM5892.cpp
  BBMgr_Datalight_FlashFX_Tera.cpp
  # BBFI table of Windows CE style and the WSP tables
  BBMgr_SamMS.cpp
  BBMgr_MTK_WSP.cpp
  # RBA map pages (RBALGE25, RBALGE22, RBALGE14, BCM reserved style) and HYUNDAI
  RbaMap.cpp
  BBMgr_RBA_LGE25.cpp
  BBMgr_RBA_LGE22.cpp
  BBMgr_RBA_LGE14.cpp
  BBMgr_RBA4BCM.cpp
  BBMgr_HyundaiTelecom.cpp
)
