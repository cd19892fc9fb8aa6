# Flash-translation-layer image schemes, in link (registration) order. Each group keeps its own
# lines.
set(SCHEME_SOURCES_ftl
  # File-system records: Pantech system block, PocketMory VFL context
  BBMgr_PantechH9_Skip.cpp
  BBMgr_SAM_PocketMory.cpp
)
