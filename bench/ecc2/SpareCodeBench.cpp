// Throughput of the spare-area codes of the scheme families on a 2048-byte page: each code is
// called over the page in the blocks its format uses (512-byte sectors, 528-byte sectors with their
// spare tails, 256-byte chunks, or the whole page). At the end a table gives MB/s per code, grouped
// by family, with each family's slowest and fastest code.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ecc/BchSector512.h"
#include "ecc/Checksums.h"
#include "ecc/Crc.h"
#include "ecc/EccAdiHiffs.h"
#include "ecc/EccBch4.h"
#include "ecc/EccHammingSpare.h"
#include "ecc/EccImx28Boot.h"
#include "ecc/EccNfcRs.h"
#include "ecc/EccRsSpare.h"

namespace {

// Codes() holds a table of adapters that give encoders with differing signatures one call form:
// input block in, result bytes out. main prepares the shared BCH parameters, registers one
// benchmark per table entry and runs them under FamilyReporter. Run times one entry over a fixed
// pseudo-random page, and the reporter keeps the resulting rate under the family/name string that
// main registered. Finalize walks the same table to look those rates up, so both places must build
// that string identically.
constexpr size_t kPage = 2048;

struct Code {
    std::string family;
    std::string name;
    // Must be nonzero and divide kPage: Run makes kPage / block calls but credits a full page,
    // which holds for 256 (8 calls), 512 (4 calls) and 2048 (1 call).
    size_t block;  // bytes per call
    std::function<void(const uint8_t* block, uint8_t* out)> run;
};

std::vector<uint8_t> RandomBytes(size_t n)
{
    std::vector<uint8_t> d(n);
    // A xorshift state must start nonzero, because zero would stay zero. The fixed seed gives all
    // codes the same page: the first round goes through 0x9BD7D491 and 0x9BD7997A to 0xE124B63A,
    // so the first byte is 0xE1.
    uint32_t x = 0x2545F491u;
    for (auto& b : d) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = uint8_t(x >> 24);
    }
    return d;
}

// Filled in main before the benchmarks run; the bch_compute_checks adapter reads it as a global,
// which lets that lambda stay free of captures.
bch512::codeparams g_cp;

// Built on the first call and kept until exit, so references to its elements stay valid. Family
// and name together must be unique, since they form the key of the reporter's rates.
const std::vector<Code>& Codes()
{
    static const std::vector<Code> codes = {
        // Binary BCH
        {"BCH", "BCH_4bits_m13 (GF 2^13, t4)", 512,
         [](const uint8_t* d, uint8_t* o) { mbbs_bch4::BCH_4bits_m13(d, o, 512, 8); }},
        {"BCH", "ECC_Skip_iMX51_8BYTE", 512,
         [](const uint8_t* d, uint8_t* o) { imx51_2k::ECC_Skip_iMX51_8BYTE(d, o); }},
        {"BCH", "icera CalculateParity", 512,
         [](const uint8_t* d, uint8_t* o) {
             // The call gets room for two words, but only the first is passed on to out.
             uint32_t s[2];
             icera::CalculateParity(d, 512, s);
             ecc::PutLE32(o, s[0]);
         }},
        {"BCH", "l5000 CalculateECC", 512,
         [](const uint8_t* d, uint8_t* o) { l5000::CalculateECC(o, d, 512); }},
        {"BCH", "bcm_rsv CalculateECC", 512,
         [](const uint8_t* d, uint8_t* o) { bcm_rsv::CalculateECC(d, o, 4152, 4100, 4, 512, 7); }},
        {"BCH", "BRCM_bch (GF 2^14, t4)", 512,
         [](const uint8_t* d, uint8_t* o) {
             rba_lge25::nand_calculate_ecc_BRCM_bch(d, o, 14, 4224, 4168, 4, 512, 7);
         }},
        {"BCH", "make_ecc_512_4bit_v31", 512,
         [](const uint8_t* d, uint8_t* o) {
             // This code takes sector and spare in one writable buffer, while d points to constant
             // page data, hence the scratch copy. The copy and the fill fall inside the timed loop
             // and count against the MB/s shown.
             uint8_t s[528];
             std::copy(d, d + 512, s);
             std::fill(s + 512, s + 528, uint8_t(0xFF));
             mtk_v310::make_ecc_512_4bit_v31(s);
             // Byte 520 is byte 8 of the spare; storing it in out carries a result from the local
             // buffer to memory that Run keeps observable.
             o[0] = s[520];
         }},
        {"BCH", "pocketmory enc_reg", 512,
         [](const uint8_t* d, uint8_t* o) { pocketmory::enc_reg(512, d, o); }},
        {"BCH", "bch_compute_checks (t8)", 512,
         [](const uint8_t* d, uint8_t* o) { bch512::bch_compute_checks(&g_cp, d, o); }},
        {"BCH", "imx28 BCH_8bits_m13", 512,
         [](const uint8_t* d, uint8_t* o) { imx28_bbt::BCH_8bits_m13(d, o, 512); }},
        // Reed-Solomon
        {"Reed-Solomon", "NfcRsCode (GF 2^9)", 512, [](const uint8_t* d, uint8_t* o) { NfcRsCode(d, o); }},
        {"Reed-Solomon", "mixed_mpf SectorParity", 512,
         [](const uint8_t* d, uint8_t* o) { mixed_mpf::SectorParity(d, o); }},
        {"Reed-Solomon", "rba_lge14 Calculate_ECC", 512,
         [](const uint8_t* d, uint8_t* o) {
             // Six bytes are set to 0xFF and the other ten are zero by aggregate initialization;
             // spare[6], copied out below, is the first of those zeros.
             uint8_t spare[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
             rba_lge14::Calculate_ECC(d, spare);
             o[0] = spare[6];
         }},
        {"Reed-Solomon", "pantech ecc_gen_ecc", 512,
         [](const uint8_t* d, uint8_t* o) {
             uint8_t s[528];
             std::copy(d, d + 512, s);
             std::fill(s + 512, s + 528, uint8_t(0xFF));
             pantech::ecc_gen_ecc(s, s);
             o[0] = s[520];
         }},
        // Hamming line/column parity
        {"Hamming", "ComputeECC_V1", 512,
         [](const uint8_t* d, uint8_t* o) { mpf_mecc::ComputeECC_V1(d, o); }},
        {"Hamming", "mphalnand_ECCCalculate", 512,
         [](const uint8_t* d, uint8_t* o) { o[0] = uint8_t(icera::mphalnand_ECCCalculate(d, 512)); }},
        {"Hamming", "gbbm_pia GetECC", 512, [](const uint8_t* d, uint8_t* o) { gbbm_pia::GetECC(d, o); }},
        {"Hamming", "adi_xsr GetECC", 512, [](const uint8_t* d, uint8_t* o) { adi_xsr::GetECC(d, o, 1); }},
        {"Hamming", "ECC_GenM", 512, [](const uint8_t* d, uint8_t* o) { ECC_GenM(o, d, BW_X08); }},
        {"Hamming", "Compute256", 256, [](const uint8_t* d, uint8_t* o) { Compute256(d, o); }},
        {"Hamming", "ECC_Monahans_2_3BByte", 512,
         [](const uint8_t* d, uint8_t* o) { ECC_Monahans_2_3BByte(d, o); }},
        {"Hamming", "DclEccGenerate", 512,
         [](const uint8_t* d, uint8_t* o) { o[0] = uint8_t(datalight::DclEccGenerate(d, 512)); }},
        {"Hamming", "NANDCalcSwEcc", 512,
         [](const uint8_t* d, uint8_t* o) { o[0] = uint8_t(NANDCalcSwEcc(d, 512)); }},
        {"Hamming", "wsp ChunkParity", 256, [](const uint8_t* d, uint8_t* o) { wsp::ChunkParity(d, o); }},
        {"Hamming", "ECC_Hamming_3BYTE", 512,
         [](const uint8_t* d, uint8_t* o) { motorola::ECC_Hamming_3BYTE(d, o, 2); }},
        {"Hamming", "lexmark_rba SectorSpare", 512,
         [](const uint8_t* d, uint8_t* o) { lexmark_rba::SectorSpare(d, o); }},
        {"Hamming", "hyundai Calculate_ECC", 512,
         [](const uint8_t* d, uint8_t* o) { hyundai::Calculate_ECC(d, o); }},
        {"Hamming", "adi_hiffs MakeECC", 512,
         [](const uint8_t* d, uint8_t* o) { adi_hiffs::MakeECC(d, o, 1); }},
        {"Hamming", "imx28 FcbParity", 512,
         [](const uint8_t* d, uint8_t* o) { imx28_bbt::FcbParity(d, o, 512); }},
        // CRC
        {"CRC", "Crc32", kPage, [](const uint8_t* d, uint8_t* o) { ecc::PutLE32(o, ecc::Crc32(d, kPage)); }},
        {"CRC", "Crc16Reflected8408", kPage,
         [](const uint8_t* d, uint8_t* o) { ecc::PutLE16(o, ecc::Crc16Reflected8408(d, kPage)); }},
        // Checksums
        {"Checksum", "Sum32LE", kPage,
         [](const uint8_t* d, uint8_t* o) { ecc::PutLE32(o, ecc::Sum32LE(d, kPage / 4)); }},
        {"Checksum", "Sum16LE", kPage,
         [](const uint8_t* d, uint8_t* o) { ecc::PutLE16(o, ecc::Sum16LE(d, kPage / 2)); }},
        {"Checksum", "ComputeCheckSum_IMX28", kPage,
         [](const uint8_t* d, uint8_t* o) { imx28_bbt::ComputeCheckSum_IMX28(d, o, 0, int(kPage)); }},
        {"Checksum", "CalculateChecksumI4", kPage,
         [](const uint8_t* d, uint8_t* o) { ecc::PutLE32(o, icera::CalculateChecksumI4(d, kPage)); }},
    };
    return codes;
}

void Run(benchmark::State& state, const Code& c)
{
    // Made before the loop, so generating the data is not timed.
    const std::vector<uint8_t> page = RandomBytes(kPage);
    std::vector<uint8_t> out(kPage + 64);
    const size_t calls = kPage / c.block;
    for (auto _ : state) {
        // The offset parses as (32 * k) % kPage, so results start 32 bytes apart: 0 to 224 for
        // eight 256-byte chunks, 0 to 96 for four sectors.
        for (size_t k = 0; k < calls; ++k) c.run(page.data() + k * c.block, out.data() + 32 * k % kPage);
        // With the clobber below, this makes the compiler treat the writes to out as observed;
        // otherwise it could drop work whose results are not read.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPage));
}

// Console output plus a closing table per family.
class FamilyReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Repetitions also produce aggregate rows such as mean and median; only error-free
            // measured runs feed the table.
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            auto it = r.counters.find("bytes_per_second");
            // A later repetition overwrites an earlier one, so the table shows the last.
            if (it != r.counters.end()) m_rate[r.benchmark_name()] = double(it->second) / 1e6;
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-14s %-30s %10s\n", "family", "code (2048-byte page)", "MB/s");
        std::map<std::string, std::pair<double, double>> range;
        for (const Code& c : Codes()) {
            // For a code that did not run, such as one filtered out on the command line,
            // operator[] inserts zero and the next line skips it.
            const double v = m_rate[c.family + "/" + c.name];
            if (v == 0) continue;
            std::printf("%-14s %-30s %10.1f\n", c.family.c_str(), c.name.c_str(), v);
            // A family's first rate seeds both ends and later ones widen them: 300 then 120 gives
            // {300, 300}, then {120, 300}.
            auto [it, fresh] = range.emplace(c.family, std::pair{v, v});
            if (!fresh) it->second = {std::min(it->second.first, v), std::max(it->second.second, v)};
        }
        std::printf("\n%-14s %12s %12s\n", "family", "slowest MB/s", "fastest MB/s");
        // The map sorts by byte value (BCH, CRC, Checksum, Hamming, Reed-Solomon), whereas the
        // table above follows the order of Codes().
        for (const auto& [family, r] : range)
            std::printf("%-14s %12.1f %12.1f\n", family.c_str(), r.first, r.second);
    }

private:
    std::map<std::string, double> m_rate;
};

}  // namespace

int main(int argc, char** argv)
{
    // Must precede RunSpecifiedBenchmarks, which is where the adapter using g_cp gets called.
    bch512::initialize_BCH(&g_cp, nullptr);
    static const std::vector<Code>& codes = Codes();
    // The registered lambdas capture c by reference and run after this loop ends, which works
    // because c names an element of the static table and not a copy.
    for (const Code& c : codes)
        benchmark::RegisterBenchmark((c.family + "/" + c.name).c_str(),
                                     [&c](benchmark::State& s) { Run(s, c); });
    benchmark::Initialize(&argc, argv);
    FamilyReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
