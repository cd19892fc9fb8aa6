# Parameter-driven partition schemes, in link (registration) order.
set(SCHEME_SOURCES_partition
  BBMgr_QualcommMPF.cpp
  BBMgr_HarmanMPF_V3.cpp
  BBMgr_HarmanMPF_V21.cpp
)
