// BCH encoder of the i.MX28 NAND controller: GF(2^13) with x^13 + x^4 + x^3 + x + 1, 8 correctable
// bits, 13 parity bytes per chunk. Its working tables live in host buffers, taken by Initialize and
// returned by the destructor.
//
// Message: bit j of chunk byte i is message position 8L - 1 - 8i - j (bit 0 of the first byte is the
// highest); the parity is x^104 m(x) mod g(x), byte k holding bb[96 - 8k] in bit 7 down to
// bb[103 - 8k] in bit 0.
#pragma once
#include <cstdint>
#include <optional>

#include "BchCode.h"
#include "include/ProgAPI.h"

class ECC_iMX28 {
public:
    static constexpr int kMetadataBytes = 10;
    static constexpr int kChunkBytes = 512;
    static constexpr int kParityBytes = 13;
    // Longest message: n - redundancy = 8087 bits, i.e. 1010 whole bytes.
    static constexpr int kMaxMessageBytes = (8191 - 104) / 8;

    explicit ECC_iMX28(FlashProgAPI* api);
    ~ECC_iMX28();
    ECC_iMX28(const ECC_iMX28&) = delete;
    ECC_iMX28& operator=(const ECC_iMX28&) = delete;

    // Sets the code parameters, takes the buffers not yet present from the host (error 553 when the
    // host has none) and builds the field, the generator and the encoder tables. Can be called again.
    void Initialize();

    // flag 0: the message is the first chunk with the controller's metadata, 522 bytes from msg (10
    // metadata bytes, then the 512 data bytes); any other flag: the 512 bytes at msg. Writes ecc[0..12],
    // returns 1.
    int BCH_8bits_m13(const uint8_t* msg, uint8_t* ecc, int flag);
    // Parity of `length` bytes at data into ecc[0..12]. A length outside 0..kMaxMessageBytes, or a call
    // before Initialize, raises error 553.
    void BCH(const uint8_t* data, uint8_t* ecc, int length);

    // Bit `bit` of a word array: word bit / 32, bit bit % 32 from the least significant end.
    static int GetBit(const uint32_t* words, uint32_t bit);

private:
    void* Alloc(uint32_t size, const char* text);
    // Returns a buffer to the host and clears the pointer, so that neither a second Initialize nor the
    // destructor sees a buffer that is gone.
    template <class T>
    void Free(T*& p)
    {
        if (p != nullptr && m_api != nullptr) m_api->HostBufFree(p);
        p = nullptr;
    }

    FlashProgAPI* m_api;
    int m_m = 0;
    int m_n = 0;
    int m_t = 0;
    int m_length = 0;  // longest message in bits
    int m_redundancy = 0;
    int m_cosets = 0;
    int32_t* m_index_of = nullptr;  // exponent of an integer, index_of[0] = -1 (host buffer)
    int32_t* m_alpha_to = nullptr;  // integer of alpha^i (host buffer, only while building)
    uint32_t* m_tgr = nullptr;      // the parity register's 32-bit step as remainder tables (host buffer)
    std::optional<ecc::BchCode> m_code;
};
