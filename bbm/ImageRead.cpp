// The one image read.
#include "bbm/ImageRead.h"

#include "frame/LM_Phapi.h"

namespace bbm {

// Fetches image bytes through the host and grades the delivered count; ImageRead turns any grade
// but a full read into error 552, while ImageReadTry leaves the decision to its caller.
ImageRead_E ImageReadTry(FlashProgAPI* host, uint64_t offset, uint8_t* dest, uint32_t length, uint32_t* got)
{
    uint32_t n = 0;
    // A zero length skips the host and still grades as OK, even with a null host.
    if (length != 0 && host != nullptr && dest != nullptr && offset <= 0xFFFFFFFFu) {
        uint8_t* to = dest;
        n = host->ImageBufGet(uint32_t(offset), &to, length);
        if (n > length) n = length;  // a host never delivers more than it was asked for
    }
    if (got != nullptr) *got = n;
    if (n == length) return ImageRead_E::IMAGE_READ_OK;
    return n == 0 ? ImageRead_E::IMAGE_READ_PAST_END : ImageRead_E::IMAGE_READ_SHORT;
}

void ImageRead(FlashProgAPI* host, uint64_t offset, uint8_t* dest, uint32_t length, uint16_t line,
               const char* file, const char* text)
{
    if (ImageReadTry(host, offset, dest, length) != ImageRead_E::IMAGE_READ_OK)
        ExcErrorMsg(552, line, file, text);
}

}  // namespace bbm
