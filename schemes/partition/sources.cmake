# Parameter-driven partition schemes, in link (registration) order. Each group keeps its own lines.
set(SCHEME_SOURCES_partition
  # QMP reference scheme and its clones
  BBMgr_QualcommMPF.cpp
  BBMgr_HarmanMPF_V3.cpp
  BBMgr_HarmanMPF_V21.cpp
  # Generic, v2.1, EFS, QMP variants, main-area marks, clones
  QmpCopy.cpp
  BBMgr_GenericMPF.cpp
  BBMgr_X-Loader_Skip.cpp
  BBMgr_NFC_ECC_Multiple_Partition.cpp
  BBMgr_QualcommMPF_21.cpp
  BBMgr_QualcommMPF_21_Enhance.cpp
  BBMgr_NC_L300_04.cpp
  BBMgr_QualcommEFS.cpp
  BBMgr_Qualcomm6280EFS.cpp
  BBMgr_QualcommSkipEFS.cpp
  BBMgr_QMPBRCMECC.cpp
  BBMgr_HarmanMPF.cpp
  BBMgr_SkipMPF_MLC.cpp
  BBMgr_HarmanMPF_V2.cpp
  BBMgr_Marvell.cpp
  BBMgr_InfinionMPF.cpp
  BBMgr_QMPwithSpecialBBM.cpp
  BBMgr_Skip_MPF_OMAP.cpp
  BBMgr_HumaxHDRMPF.cpp
  BBMgr_MarvellMPF.cpp
  # Skip with partition, DaVinci, XOR remapping, Visteon, Palm, mixed style, MTK MTD
  BBMgr_Skip_Partition.cpp
  BBMgr_Skip_Partition_V21.cpp
  BBMgr_Skip_Partition_OMAP_boot.cpp
  BBMgr_Skip_Partition_NO_OMAP_boot.cpp
  BBMgr_MPF_DaVinci.cpp
  BBMgr_BH200_Broadcom.cpp
  BBMgr_Visteon.cpp
  BBMgr_Palm_MultiPartition.cpp
  BBMgr_PhoenixSkipType.cpp
  BBMgr_MTK_MTD_MP.cpp
)
