// BCH encoder of the i.MX28 NAND controller.
#include "ECC_iMX28.h"

#include <span>
#include <vector>

#include "frame/LM_Phapi.h"
#include "ose.h"

namespace {
constexpr const char* kFile = "ECC_iMX28";
constexpr uint32_t kFieldBytes = 32768;  // 8192 ints
constexpr uint32_t kTableBytes = 43268;
constexpr uint32_t kPolynomial = 0x201B;  // x^13 + x^4 + x^3 + x + 1
}  // namespace

ECC_iMX28::ECC_iMX28(FlashProgAPI* api) : m_api(api) {}

ECC_iMX28::~ECC_iMX28()
{
    m_code.reset();
    Free(m_index_of);
    Free(m_alpha_to);
    Free(m_tgr);
}

void* ECC_iMX28::Alloc(uint32_t size, const char* text)
{
    void* p = m_api != nullptr ? m_api->HostBufAlloc(size) : nullptr;
    if (p == nullptr) ExcErrorMsg(553, __LINE__, kFile, text);
    return p;
}

void ECC_iMX28::Initialize()
{
    m_m = 13;
    m_n = (1 << m_m) - 1;
    m_t = 8;
    m_redundancy = m_m * m_t;
    m_length = m_n - m_redundancy;
    m_code.reset();

    if (m_index_of == nullptr)
        m_index_of = static_cast<int32_t*>(Alloc(kFieldBytes, "Malloc for index_of is not successful."));
    if (m_alpha_to == nullptr)
        m_alpha_to = static_cast<int32_t*>(Alloc(kFieldBytes, "Malloc for alpah_to is not successful."));

    // Field: alpha_to[i] = alpha^i, index_of[alpha^i] = i, index_of[0] = -1.
    int32_t x = 1;
    for (int i = 0; i < m_n; ++i) {
        m_alpha_to[i] = x;
        m_index_of[x] = i;
        x <<= 1;
        if (x & (1 << m_m)) x ^= int32_t(kPolynomial);
    }
    m_alpha_to[m_n] = 0;
    m_index_of[0] = -1;

    // Generator: product of (x + alpha^z) over the cyclotomic cosets of 1 to 16 (integer form).
    std::vector<bool> root(size_t(m_n), false);
    m_cosets = 0;
    int degree = 0;
    for (int j = 1; j <= 2 * m_t; ++j) {
        if (root[size_t(j)]) continue;
        ++m_cosets;
        int z = j;
        do {
            root[size_t(z)] = true;
            ++degree;
            z = (2 * z) % m_n;
        } while (z != j);
    }
    auto mul = [&](int32_t a, int32_t b) {
        return (a == 0 || b == 0) ? 0 : m_alpha_to[(m_index_of[a] + m_index_of[b]) % m_n];
    };
    std::vector<int32_t> g(size_t(degree) + 1, 0);
    g[0] = 1;
    int deg = 0;
    for (int z = 1; z < m_n; ++z) {
        if (!root[size_t(z)]) continue;
        const int32_t a = m_alpha_to[z];
        ++deg;
        g[size_t(deg)] = g[size_t(deg - 1)];
        for (int k = deg - 1; k > 0; --k) g[size_t(k)] = g[size_t(k - 1)] ^ mul(a, g[size_t(k)]);
        g[0] = mul(a, g[0]);
    }
    std::vector<uint8_t> bits(g.size());
    for (size_t k = 0; k < g.size(); ++k) {
        if (g[k] > 1) ExcErrorMsg(553, __LINE__, kFile, "BCH generator is not binary.");
        bits[k] = uint8_t(g[k]);
    }
    if (degree != m_redundancy) ExcErrorMsg(553, __LINE__, kFile, "BCH generator has the wrong degree.");

    if (m_tgr == nullptr)
        m_tgr = static_cast<uint32_t*>(Alloc(kTableBytes, "Malloc for TGR is not successful."));
    m_code.emplace(std::move(bits), uint32_t(m_n),
                   std::span<uint32_t>(m_tgr, kTableBytes / sizeof(uint32_t)));

    Free(m_alpha_to);
}

int ECC_iMX28::BCH_8bits_m13(const uint8_t* msg, uint8_t* ecc, int flag)
{
    BCH(msg, ecc, flag == 0 ? kMetadataBytes + kChunkBytes : kChunkBytes);
    return 1;
}

void ECC_iMX28::BCH(const uint8_t* data, uint8_t* ecc, int length)
{
    if (!m_code) ExcErrorMsg(553, __LINE__, kFile, "BCH encoder used before Initialize.");
    if (length < 0 || uint64_t(length) * 8 > m_code->MaxMessageBits())
        ExcErrorMsg(553, __LINE__, kFile, "BCH message longer than the code allows.");
    const uint32_t start = ose_clock();
    ecc::ParityForm pf;
    pf.packing = ecc::BitOrder::LsbFirst;
    m_code->Encode(data, size_t(length), ecc, ecc::MessageForm{ecc::BitOrder::LsbFirst}, pf);
    const uint32_t ms = uint32_t((uint64_t(ose_clock() - start) * 1000) / kOseClocksPerSec);
    dbgprintf("parallel_encode_bch() partity loop %04d ms\n", int(ms));
}

int ECC_iMX28::GetBit(const uint32_t* words, uint32_t bit)
{
    return int((words[bit / 32] >> (bit % 32)) & 1u);
}
