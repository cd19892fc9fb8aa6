# Parameter-driven partition schemes, in link (registration) order. Each group keeps its own lines.
set(SCHEME_SOURCES_partition
  # QMP reference scheme and its clones
  BBMgr_QualcommMPF.cpp
  BBMgr_HarmanMPF_V3.cpp
  BBMgr_HarmanMPF_V21.cpp
  # Generic, v2.1, EFS, QMP variants, main-area marks, clones
  # Skip with partition, DaVinci, XOR remapping, Visteon, Palm, mixed style, MTK MTD
)
