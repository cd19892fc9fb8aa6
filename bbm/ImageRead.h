// The one read of image bytes by absolute image offset, for the engine and every scheme family.
// The host copies into the buffer the caller hands it and returns the number of bytes delivered;
// fewer than asked is a failure.
#pragma once
#include <cstdint>

#include "include/ProgAPI.h"

namespace bbm {

enum class ImageRead_E {
    IMAGE_READ_OK,        // every byte delivered
    IMAGE_READ_SHORT,     // some bytes delivered, fewer than asked
    IMAGE_READ_PAST_END,  // nothing delivered: the offset lies at or after the image end (or
                          // beyond the host's 32-bit offsets)
};

// Reads `length` bytes from image offset `offset` into `dest`; `got` (optional) receives the count
// the host delivered. A null host or destination delivers nothing.
ImageRead_E ImageReadTry(FlashProgAPI* host, uint64_t offset, uint8_t* dest, uint32_t length,
                         uint32_t* got = nullptr);

// As ImageReadTry; anything but a full read raises 552 with `text` at `line` and `file`.
void ImageRead(FlashProgAPI* host, uint64_t offset, uint8_t* dest, uint32_t length, uint16_t line,
               const char* file, const char* text = "ImageBufGet Failed");

}  // namespace bbm
