// The board as the job describes it: each socket's device, preloads, factory bad blocks and
// faults, and the host's options, job strings, job type and address range.
#include <algorithm>
#include <vector>

#include "RunnerInternal.h"
#include "frame/LmConfig.h"

namespace nandhost {

namespace {

// A key's value in the module's configuration block (its key text: one "KEY=value" line per
// setting), as the loader and the host read it; empty when the key is not there.
std::string ModuleConfigValue(const std::string& key)
{
    const uint8_t* b = lm_configuration.data();
    const uint32_t used = uint32_t(b[8]) << 24 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 8 | b[11];
    const std::string text(reinterpret_cast<const char*>(b + 68), std::min<size_t>(used, kLmConfigSize - 68));
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            return line.substr(key.size() + 1);
        at = end + 1;
    }
    return "";
}

void ApplySocket(sim::board::Board& board, const SocketSpec& spec, const std::filesystem::path* otp)
{
    const int dut = DutOf(spec.socket);
    sim::board::NandDevice& dev = board.Device(dut);
    if (spec.device) {
        FileCheck(*spec.device, "device dump of socket " + std::to_string(spec.socket), uint64_t(kBlockBytes) * dt::kBlocks, true);
        std::string err;
        if (!dev.LoadFile(spec.device->string(), true, &err))
            throw JobError(spec.device->string() + ": cannot preload socket " + std::to_string(spec.socket) + ": " + err);
    }
    if (otp != nullptr) {
        FileCheck(*otp, "OTP dump of socket " + std::to_string(spec.socket), uint64_t(kPageBytes) * dt::kOtpPages, true);
        std::string err;
        if (!dev.LoadOtpFile(otp->string(), &err))
            throw JobError(otp->string() + ": cannot preload the OTP area of socket " + std::to_string(spec.socket) + ": " + err);
    }
    for (uint32_t b : spec.bad_blocks) dev.FactoryBadBlockSet(b, 0x00, spec.bad_block_zeros);
    auto& f = dev.Faults();
    for (const FaultSpec& fs : spec.faults) {
        if (fs.kind == "program_fail") {
            f.programFail.push_back({*fs.block, fs.page ? int(*fs.page) : -1});
        } else if (fs.kind == "erase_fail") {
            f.eraseFail.push_back(*fs.block);
        } else if (fs.kind == "stuck_busy") {
            f.stuckBusy = sim::board::kBusyAll;
            f.stuckBusyBlock = fs.block ? int(*fs.block) : -1;
        } else if (fs.kind == "wrong_id") {
            dev.Config().id = fs.id_bytes.empty() ? std::vector<uint8_t>{0x2C, 0xAA} : fs.id_bytes;
        } else if (fs.kind == "bit_flips") {
            const uint32_t first = fs.block ? *fs.block * 64 + (fs.page ? *fs.page : 0) : 0;
            const uint32_t last = fs.block ? (fs.page ? first : *fs.block * 64 + 63) : 2048 * 64 - 1;
            f.randomFlips.push_back({first, last, fs.count ? *fs.count : 1});
        } else if (fs.kind == "empty") {
            board.SocketEmptySet(dut, true);
        } else if (fs.kind == "otp_filled") {
            std::vector<uint8_t> zeros(kPageBytes, 0x00);
            const uint32_t n = fs.count ? std::min<uint32_t>(*fs.count, dt::kOtpPages) : dt::kOtpPages;
            for (uint32_t p = 0; p < n; ++p) dev.OtpPageWrite(p, zeros.data());
        } else if (fs.kind == "otp_protected") {
            dev.OtpProtectedSet(true);
        }
        if (fs.seed) f.seed = *fs.seed;
    }
    dev.ReseedFaults();
}

}  // namespace

std::map<int, std::string> HostJobStrings(const Job& job, uint64_t dataBytes)
{
    std::map<int, std::string> strings = job.job_strings;
    strings.emplace(kJobStringPart, kDevicePart);
    strings.emplace(kJobStringAlgorithm, ModuleConfigValue("OSE_LM_IDENTITY"));
    strings.emplace(kJobStringUserData, std::to_string(dataBytes));
    return strings;
}

// The board's sockets as the job describes them, and the host's options, job strings, job type
// and address range.
void BoardSetUp(const Job& job, JobImage& img, sim::HostRig& rig)
{
    auto& board = rig.board;
    auto& host = rig.host;
    if (job.fpga == "accelerated") board.FpgaVersionSet(0xF116, 4);
    if (job.fpga == "streaming") board.FpgaVersionSet(0xF117, 4);

    for (int dut = 0; dut < 4; ++dut) {
        const int socket = 4 - dut;
        auto it = std::find_if(job.sockets.begin(), job.sockets.end(), [&](const SocketSpec& s) { return s.socket == socket; });
        if (it == job.sockets.end()) {
            board.SocketEmptySet(dut, true);
            host.SocketStatusSet(SKT_DISABLE, socket);
        } else {
            auto otp = job.otp_preload.find(socket);
            ApplySocket(board, *it, otp == job.otp_preload.end() ? nullptr : &otp->second);
        }
    }

    host.WorkSpaceSizeSet(job.work_space);
    host.OptionSet("Bad block handling type", job.scheme);
    // The user data: the image's blocks as the host holds them (a short last block filled up),
    // without the OTP pages.
    for (const auto& [index, text] : HostJobStrings(job, uint64_t(img.blocks) * kBlockBytes)) host.JobStringSet(index, text);
    for (const auto& [name, value] : job.options) {
        if (const auto* v = std::get_if<uint32_t>(&value))
            host.OptionSet(name, *v);
        else
            host.OptionStringSet(name, std::get<std::string>(value));
    }
    const bool programJob = std::find(job.operations.begin(), job.operations.end(), "program") != job.operations.end();
    host.JobTypeSet(programJob ? 1 : 2);
    // The job's address range: the image's blocks (and its OTP pages when it has them).
    for (uint32_t s = 0; s < dt::kNumSectors; ++s) {
        const bool inImage = s < img.blocks || (s >= dt::kBlocks && img.withOtp);
        host.SectorEnableSet(1, s, inImage);
        host.SectorEnableSet(2, s, s >= dt::kBlocks && img.withOtp);
    }
    host.SectorEnableApply();
    host.ImageView(img.bytes);  // the one copy of the image, outliving the rig
    // The devices' pages that hold image data reference the image instead of copies of it.
    board.Store()->Lend(img.bytes.data(), img.bytes.size() / kPageBytes);
}

}  // namespace nandhost
