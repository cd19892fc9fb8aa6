// Load-module configuration block and build record, as byte images the loader and the host
// read. Words are big-endian.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

constexpr size_t kLmConfigSize = 68 + 4096;
constexpr size_t kAlgoSignatureSize = 1040;

extern std::array<uint8_t, kLmConfigSize> lm_configuration;
extern const std::array<uint8_t, kAlgoSignatureSize> algo_signature;
