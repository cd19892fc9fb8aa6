# XSR and GBBM reserved-area schemes, in link (registration) order. Each group keeps its own lines.
set(SCHEME_SOURCES_xsr_gbbm
  # Reserved-area mechanism and the GBBM control pages
  GbbmPages.cpp
  ReservedArea.cpp
  Gbbm22.cpp
  XsrPartitions.cpp
  # Samsung GBBM2 line
  BBMgr_GBBM2_UPCB.cpp
  BBMgr_GBBM2.cpp
  # GBBM v2.2 line
  BBMgr_GBBM22_AMAX.cpp
  BBMgr_GBBM22_SMDImageFormat.cpp
  # XSR line
  BBMgr_GBBM2_PIA_RFS121.cpp
  BBMgr_Samsung_GBBM2_XSR.cpp
  BBMgr_ADI_XSR.cpp
)
