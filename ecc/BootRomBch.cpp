// BCH code of the Monahans-family boot ROM.
#include "BootRomBch.h"

#include <vector>

#include "ose.h"

namespace {
std::vector<uint8_t> BinaryGenerator(const std::array<int, BCH::kParityBits + 1>& g)
{
    return std::vector<uint8_t>(g.begin(), g.end());
}
}  // namespace

const std::array<int, BCH::kParityBits>& BCH::root()
{
    static const std::array<int, kParityBits> roots = [] {
        std::array<int, kParityBits> r{};
        std::vector<bool> in(kZero, false);
        // Cosets { i * 2^k mod 32767 } of the odd i from 1 to 31: 16 cosets of 15 elements.
        for (int i = 1; i <= 31; i += 2) {
            uint32_t c = uint32_t(i);
            do {
                in[c] = true;
                c = (c * 2) % uint32_t(kZero);
            } while (c != uint32_t(i));
        }
        size_t n = 0;
        for (int z = 0; z < kZero && n < r.size(); ++z) {
            if (in[size_t(z)]) r[n++] = z;
        }
        return r;
    }();
    return roots;
}

int BCH::multiply(int a, int b) const
{
    return int(m_field.ExpMul(uint32_t(a), uint32_t(b)));
}

int BCH::add(int a, int b) const
{
    return int(m_field.ExpAdd(uint32_t(a), uint32_t(b)));
}

void BCH::polyMult(const int* a, int degA, const int* b, int degB, int* out) const
{
    for (int k = 0; k <= degA + degB; ++k) out[k] = kZero;
    for (int i = 0; i <= degA; ++i) {
        for (int j = 0; j <= degB; ++j) out[i + j] = add(out[i + j], multiply(a[i], b[j]));
    }
}

void BCH::findRemainderGF2(const int* src, int degSrc, const int* divisor, int degDiv, int* rem)
{
    // Shift register of degDiv coefficients, fed from the highest coefficient of src down.
    for (int k = 0; k < degDiv; ++k) rem[k] = 0;
    for (int i = degSrc; i >= 0; --i) {
        const int carry = degDiv > 0 ? rem[degDiv - 1] : 0;
        for (int k = degDiv - 1; k > 0; --k) rem[k] = rem[k - 1];
        if (degDiv > 0) rem[0] = src[i] & 1;
        if (carry) {
            for (int k = 0; k < degDiv; ++k) rem[k] ^= divisor[k] & 1;
        }
    }
}

void BCH::encode(int* msg, int* parity) const
{
    for (int k = 0; k < kParityBits; ++k) msg[k] = 0;
    findRemainderGF2(msg, kMessageDegree, m_g.data(), kParityBits, parity);
}

BCH::BCH()
    : m_field(kM, 0x8003), m_code([this] {
          // g = product of (x + alpha^r) over the roots in table order, in exponent form.
          std::array<int, kParityBits + 1> ge;
          ge.fill(kZero);
          ge[0] = 0;  // g = 1
          int deg = 0;
          for (int r : root()) {
              ++deg;
              ge[size_t(deg)] = ge[size_t(deg - 1)];
              for (int k = deg - 1; k > 0; --k)
                  ge[size_t(k)] = add(ge[size_t(k - 1)], multiply(r, ge[size_t(k)]));
              ge[0] = multiply(r, ge[0]);
          }
          for (size_t k = 0; k < ge.size(); ++k) {
              if (ge[k] == 0) {
                  m_g[k] = 1;
              } else if (ge[k] == kZero) {
                  m_g[k] = 0;
              } else {
                  dbgprintf("BCH constructor error!\n");
                  m_g[k] = 0;
              }
          }
          return ecc::BchCode(BinaryGenerator(m_g), uint32_t(kZero));
      }())
{
}

void CalBootRomEcc(const uint8_t* data, uint8_t* ecc)
{
    static const BCH bch;
    bch.code().Encode(data, BCH::kDataBytes, ecc, ecc::MessageForm{ecc::BitOrder::LsbFirst},
                      ecc::ParityForm{ecc::ParitySequence::LowFirst, ecc::BitOrder::MsbFirst});
}
