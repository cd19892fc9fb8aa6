# Partition schemes with on-device tables and ECC, in link (registration) order. Each group keeps
# its own lines.
set(SCHEME_SOURCES_partition_tables
  # MTD-style bad-block table, QMP partitions with a table partition, MPF MECC
  MtdBbt.cpp
  QmpPartitions.cpp
  BBMgr_MPF_MECC.cpp
  # the table schemes with the NFC Reed-Solomon spare code
  BBMgr_GMPF_NFC_IMX35_BBT.cpp
  BBMgr_GMPF_NFC_IMX25_BBT.cpp
  BBMgr_NFC_GMPF_LinBBT.cpp
  BBMgr_MPF_Uboot.cpp
  # SG bad-block tables
  SgBbt.cpp
  BBMgr_Skip_SG_BBT.cpp
  BBMgr_Skip_SG_BBT_MPF.cpp
  # BTSS boot records
  BBMgr_Skip_MPF_BTSS.cpp
  # ICERA header copies with a bitmap read back
  BBMgr_ICERA.cpp
  BBMgr_ICERA_4bitECC.cpp
  # on-chip ECC per block, a boot map in block 0, per-partition bad-block styles
  BBMgr_Skip_MixedECC.cpp
  BBMgr_Skip_ECC_BL.cpp
  BBMgr_MPF_IECC.cpp
  # the i.MX28 boot pages (FCB check, DBBT pages, ChipID page) and their scheme
  Imx28BootPages.cpp
  BBMgr_GMPF_NFC_IMX28_BBT.cpp
  BBMgr_MixedStyleMPF.cpp
  # L5000 signature and table pages
  BBMgr_L5000_MPF_BBT.cpp
  # Voicemate2 region layouts with management blocks and patched address tables
  Voicemate2Scheme.cpp
  BBMgr_Voicemate2.cpp
  BBMgr_Voicemate2_1_27.cpp
  # the multi-style partition schemes and ZIMG
  MbbsPartitions.cpp
  BBMgr_MBBS_MPF.cpp
  BBMgr_MBBS_MPF_BCH4.cpp
  BBMgr_BBM_ZIMG.cpp
  # the i.MX NFC Hamming table schemes and the i.MX51 skip scheme with its BCH-coded table pair
  ImxNfcTable.cpp
  BBMgr_GMPF_NFC_IMX_ECC_BBT.cpp
  BBMgr_GMPF_NFC_IMX27_BBT.cpp
  BBMgr_Skip_iMX51_2Kpage.cpp
)
