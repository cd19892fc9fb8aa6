// Load-module configuration block (OSE_LM_* keys) and the build record after it.
#include "LmConfig.h"

#include <array>
#include <string_view>

#include "frame/algo_signature_build.h"

namespace {

// Builds two byte images at compile time, a configuration block around the key text and a record
// of labelled build strings, and places them in sections of their own. MakeConfig fills a zeroed
// array with PutBE32 and byte copies. The block's own address is not available at that stage, so
// the constructor of a static object stores it afterwards.
constexpr std::string_view kKeyText =
    "OSE_LM_IDENTITY=4471902B\n"
    "OSE_LM_STACK_SIZES=64,128,256,512,0x400,0x800,0x1000,0x2000\n"
    "OSE_LM_SIGNAL_SIZES=8,16,32,64,128,0x100,0x400,0x1000\n"
    "OSE_LM_POOL_SIZE=0x8000\n"
    "OSE_LM_SUPERVISOR_MODE=YES\n"
    "OSE_LM_MAIN_NAME=4471902B\n"
    "OSE_LM_MAIN_STACK_SIZE=0x1000\n"
    "OSE_LM_MAIN_PRIORITY=20\n";

// Puts the most significant byte first whatever the host's byte order: 0x1000 becomes 00 00 10 00.
// The caller provides four writable bytes.
constexpr void PutBE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

constexpr std::array<uint8_t, kLmConfigSize> MakeConfig()
{
    std::array<uint8_t, kLmConfigSize> b{};
    PutBE32(&b[0], 0x2BAD4ADA);
    PutBE32(&b[4], 0x1000);
    PutBE32(&b[8], uint32_t(kKeyText.size()));
    // The fifteen characters land in bytes 36 to 50, and zeros follow up to the key text at 68.
    constexpr std::string_view title = "OSE load module";
    for (size_t i = 0; i < title.size(); ++i) b[36 + i] = uint8_t(title[i]);
    for (size_t i = 0; i < kKeyText.size(); ++i) b[68 + i] = uint8_t(kKeyText[i]);
    return b;
}

constexpr std::array<uint8_t, kAlgoSignatureSize> MakeSignature()
{
    std::array<uint8_t, kAlgoSignatureSize> b{};
    constexpr std::string_view title = kAlgoTitle;
    // A longer title is cut at 40 bytes, because the labelled lines start there.
    for (size_t i = 0; i < title.size() && i < 40; ++i) b[i] = uint8_t(title[i]);
    constexpr std::string_view lines[] = {"OS=", kAlgoOs, "\n", "Compiler=", kAlgoCompiler, "\n",
                                          "Builddate=", kAlgoBuildDate, "\n", "Encryption=",
                                          kAlgoEncryption, "\n", "Signature=", kAlgoSignature};
    size_t pos = 40;
    // Text beyond the record's end is dropped without an error, and unused bytes stay zero.
    for (auto s : lines)
        for (char c : s)
            if (pos < kAlgoSignatureSize) b[pos++] = uint8_t(c);
    return b;
}

// A changed key text fails the build here; 270 bytes from offset 68 end at byte 337.
static_assert(kKeyText.size() == 270);
static_assert(std::string_view(kAlgoSignature).size() == 58);

}  // namespace

__attribute__((section(".lm_config"), used)) constinit std::array<uint8_t, kLmConfigSize> lm_configuration =
    MakeConfig();
__attribute__((section(".lm_signature"), used)) constinit const std::array<uint8_t, kAlgoSignatureSize>
    algo_signature = MakeSignature();

namespace {
// The loader relocates the self pointer; here it is filled in before any process runs.
struct ConfigInit {
    ConfigInit()
    {
        PutBE32(&lm_configuration[20], uint32_t(reinterpret_cast<uintptr_t>(lm_configuration.data())));
    }
} g_config_init;
}  // namespace
