// i.MX28 BCH encoder: message start and length, host buffers over repeated set-up and teardown,
// refused lengths and allocation failures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EccTestUtil.h"
#include "ecc/Bch13.h"
#include "ecc/ECC_iMX28.h"
#include "sim/host/HostRig.h"
#include "sim/ose/OseSim.h"

namespace {

using ecc_test::Random;

// Tests an encoder object that takes its working buffers from a simulated host and reports errors
// by raising them through that host. Failing calls therefore run inside the host's Call, which
// hands back the raised error or nothing. Parities are compared with a reference computed bit by
// bit from the shared strength-8 code. Initialize has to run before encoding, and the encoder's
// destructor gives its buffers back, so the host must outlive it.
template <class F>
sim::host::HostError ExpectRaise(sim::host::SimHost& host, F&& f)
{
    auto e = host.Call(std::forward<F>(f));
    EXPECT_TRUE(e.has_value()) << "expected a raised error";
    // An empty error stands in when nothing was raised, so the caller's checks fail normally
    // instead of value() throwing.
    return e.value_or(sim::host::HostError{});
}

// The parity as the controller defines it, from the shared code: message bit 0 of byte 0 first,
// byte k of the parity = bb[96 - 8k] (bit 7) .. bb[103 - 8k] (bit 0).
std::vector<uint8_t> Reference(const uint8_t* data, size_t len)
{
    const ecc::BchCode& code = Bch13Code();
    ecc::BchCode::State s;
    code.Reset(s);
    code.Update(s, data, len, ecc::MessageForm{ecc::BitOrder::LsbFirst});
    std::vector<uint8_t> out(13, 0);
    for (unsigned k = 0; k < 13; ++k) {
        // For k = 0, bit 7 is coefficient 96 and bit 0 is 103; for k = 12 they are 0 and 7. The
        // last parity byte thus holds the lowest coefficients.
        for (unsigned b = 0; b < 8; ++b)
            out[k] = uint8_t(out[k] | code.ParityBit(s, 96 - 8 * k + (7 - b)) << b);
    }
    return out;
}

TEST(ECC_iMX28, FirstChunkCarriesTheMetadataGivenExplicitly)
{
    sim::host::SimHost host;
    ECC_iMX28 enc(&host);
    enc.Initialize();
    std::vector<uint8_t> buf = Random(522, 21);  // 10 metadata bytes, then the chunk
    uint8_t with_meta[13], chunk_only[13];
    // With block 0 the pointer is to the metadata itself and 522 bytes are read from there. The
    // imx28_bbt function of the same name instead expects a pointer to the data behind the
    // metadata.
    EXPECT_EQ(enc.BCH_8bits_m13(buf.data(), with_meta, 0), 1);
    EXPECT_EQ(enc.BCH_8bits_m13(buf.data() + 10, chunk_only, 1), 1);
    EXPECT_EQ(ecc_test::Hex(with_meta, 13), ecc_test::Hex(Reference(buf.data(), 522)));
    EXPECT_EQ(ecc_test::Hex(chunk_only, 13), ecc_test::Hex(Reference(buf.data() + 10, 512)));
    EXPECT_NE(ecc_test::Hex(with_meta, 13), ecc_test::Hex(chunk_only, 13));
    // Zero metadata adds only leading zero bits: the two agree.
    for (int k = 0; k < 10; ++k) buf[size_t(k)] = 0;
    enc.BCH_8bits_m13(buf.data(), with_meta, 0);
    EXPECT_EQ(ecc_test::Hex(with_meta, 13), ecc_test::Hex(chunk_only, 13));
}

TEST(ECC_iMX28, WritesTheLoopTraceToTheDebugOutput)
{
    sim::host::SimHost host;
    ECC_iMX28 enc(&host);
    enc.Initialize();
    const std::vector<uint8_t> d(512, 0x3C);
    uint8_t ecc[13];
    // Drops earlier output, including any from Initialize, so the text found below must come from
    // this encode call.
    sim::ose::DebugClear();
    enc.BCH(d.data(), ecc, 512);
    // The spelling "partity" is part of the expected text, and so is the time: the loop has to
    // report 0 ms.
    EXPECT_NE(sim::ose::DebugOutput().find("parallel_encode_bch() partity loop 0000 ms\n"),
              std::string::npos);
}

TEST(ECC_iMX28, RepeatedInitializeAndTeardownReuseAndReturnEveryHostBuffer)
{
    sim::host::SimHost host;
    const std::vector<uint8_t> d = Random(512, 4);
    uint8_t first[13], second[13];
    {
        // The inner scope ends the encoder's life before the host's live buffers are counted.
        ECC_iMX28 enc(&host);
        enc.Initialize();
        const size_t kept = host.LiveHostBuffers();
        EXPECT_GE(kept, 1u);
        enc.BCH(d.data(), first, 512);
        enc.Initialize();
        EXPECT_EQ(host.LiveHostBuffers(), kept);  // present buffers are reused, freed ones taken again
        enc.BCH(d.data(), second, 512);
        EXPECT_EQ(ecc_test::Hex(first, 13), ecc_test::Hex(second, 13));
    }
    EXPECT_EQ(host.LiveHostBuffers(), 0u);
    // The streamed front() is evaluated only when the check fails, so an empty error list is not
    // accessed.
    EXPECT_TRUE(host.BufferErrors().empty()) << host.BufferErrors().front();
    {
        // Destroying an encoder that took no buffers must not hand any back to the host.
        ECC_iMX28 never_initialized(&host);
    }
    EXPECT_TRUE(host.BufferErrors().empty());
}

TEST(ECC_iMX28, RefusesLengthsBeyondTheCodeAndUseBeforeInitialize)
{
    sim::HostRig rig;
    rig.Register();
    ECC_iMX28 enc(&rig.host);
    std::vector<uint8_t> d(1100, 0x11);
    std::vector<uint8_t> ecc(13, 0xEE);
    // Encoding without set-up raises the same error code as a refused length.
    sim::host::HostError e = ExpectRaise(rig.host, [&] { enc.BCH(d.data(), ecc.data(), 512); });
    EXPECT_EQ(e.code, 553u);
    EXPECT_EQ(e.file, "ECC_iMX28");

    enc.Initialize();
    // One byte too many, far too many, and negative. The data block holds 1100 bytes, enough for
    // the largest of them.
    for (int len : {ECC_iMX28::kMaxMessageBytes + 1, 1100, -1}) {
        e = ExpectRaise(rig.host, [&] { enc.BCH(d.data(), ecc.data(), len); });
        EXPECT_EQ(e.code, 553u) << len;
        EXPECT_EQ(e.file, "ECC_iMX28");
        EXPECT_EQ(ecc, std::vector<uint8_t>(13, 0xEE)) << "nothing written for length " << len;
    }
    // The longest message the code holds is served.
    EXPECT_FALSE(
        rig.host.Call([&] { enc.BCH(d.data(), ecc.data(), ECC_iMX28::kMaxMessageBytes); }).has_value());
    EXPECT_EQ(ecc_test::Hex(ecc), ecc_test::Hex(Reference(d.data(), size_t(ECC_iMX28::kMaxMessageBytes))));
}

TEST(ECC_iMX28, HostWithoutMemoryRaisesTheBufferText)
{
    const char* texts[] = {"Malloc for index_of is not successful.", "Malloc for alpah_to is not successful.",
                           "Malloc for TGR is not successful."};
    // The allocation numbered n fails, counted from 1, so the texts also fix the order in which
    // the three buffers are requested.
    for (int n = 1; n <= 3; ++n) {
        sim::HostRig rig;
        rig.Register();
        {
            ECC_iMX28 enc(&rig.host);
            rig.host.FailAllocAfter(n);
            const sim::host::HostError e = ExpectRaise(rig.host, [&] { enc.Initialize(); });
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.file, "ECC_iMX28");
            EXPECT_EQ(e.text, texts[n - 1]);
            // A later Initialize with memory completes the set-up.
            EXPECT_FALSE(rig.host.Call([&] { enc.Initialize(); }).has_value());
            uint8_t ecc[13];
            const std::vector<uint8_t> d(512, 0);
            enc.BCH(d.data(), ecc, 512);
            EXPECT_EQ(ecc_test::Hex(ecc, 13), ecc_test::Hex(std::vector<uint8_t>(13, 0)));
        }
        EXPECT_EQ(rig.host.LiveHostBuffers(), 0u);
        EXPECT_TRUE(rig.host.BufferErrors().empty());
    }
}

TEST(ECC_iMX28, GetBit)
{
    // Bits are numbered across words from the low end: bit 0 is the lowest of w[0], and bit 63 is
    // the highest of w[1].
    const uint32_t w[2] = {0x00000001u, 0x80000000u};
    EXPECT_EQ(ECC_iMX28::GetBit(w, 0), 1);
    EXPECT_EQ(ECC_iMX28::GetBit(w, 1), 0);
    EXPECT_EQ(ECC_iMX28::GetBit(w, 63), 1);
    EXPECT_EQ(ECC_iMX28::GetBit(w, 62), 0);
}

}  // namespace
