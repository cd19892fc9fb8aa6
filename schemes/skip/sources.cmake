# Skip schemes, in link (registration) order. Each group keeps its own lines.
set(SCHEME_SOURCES_skip
  # Plain, direct linear, zone, required good blocks, private area, MLC, read-back
  # List pages, block tables, mark block, partition header, boot tables
)
