// Test support for the replacement-area schemes: the skip-scheme rig (schemes built by ID, image
// windows, page fetches) with host buffers that start out non-zero, a 16-bit device's parameters,
// and the translation of every socket at once.
#pragma once
#include "tests/schemes/GeneratedPagesSupport.h"

namespace replacement_area {

using namespace generated_pages;

class ReplTest : public Skip2Test {
protected:
    void SetUp() override
    {
        Skip2Test::SetUp();
        rig.host.NewBufferFillSet(0xA5);  // a page built from a buffer nobody filled shows
    }
    // The same device on a 16-bit bus: 1024 + 32 words per page.
    void SixteenBit()
    {
        params.main_words = 1024;
        params.spare_words = 32;
        params.width_bits = 16;
    }
    // An image window over block 0 with distinct bytes.
    static Window BlockZero(uint32_t seed = 7)
    {
        Window w(0, 1, kPageBytes, 64);
        Fill(w.buf.data(), w.buf.size(), seed);
        return w;
    }
};

}  // namespace replacement_area
