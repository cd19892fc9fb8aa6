# Spare-area codes, CRCs and checksums of the later scheme families: the Reed-Solomon core, the
# address-pair layer over the Hamming core, and the format wrappers around them and the BCH core.
target_sources(nand_ecc PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ReedSolomon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PairParity.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Crc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Checksums.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EccNfcRs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EccRsSpare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EccBch4.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BchSector512.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EccImx28Boot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EccHammingSpare.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EccAdiHiffs.cpp
)
