// The job's image in: whole blocks padded with erased bytes, the OTP part from the image's tail or
// the job's own file, and the windows over them that the host hands to the algorithm.
#include <algorithm>

#include "RunnerInternal.h"

namespace nandhost {

JobImage ImageLoad(const Job& job, const RunOptions& opts, std::vector<std::string>& warnings)
{
    JobImage img;
    const uint64_t maxBytes = uint64_t(dt::kOtpImageBase) + uint64_t(dt::kOtpPages) * kPageBytes;
    // A last page cut short: refused, or filled with 0xFF when the user asks for it (--pad).
    const auto wholePages = [&](const std::filesystem::path& file, const char* what, size_t size) {
        const size_t part = size % kPageBytes;
        if (part == 0) return;
        const std::string text = file.string() + ": the " + what + " holds " + std::to_string(size) +
                                 " bytes, not a whole number of " + std::to_string(kPageBytes) + "-byte pages";
        if (!opts.pad) throw JobError(text + " (--pad fills its last page with 0xFF)");
        warnings.push_back(text + "; its last page is filled with " + std::to_string(kPageBytes - part) + " bytes of 0xFF");
    };
    img.bytes = FileBytes(job.image, "image", maxBytes);
    wholePages(job.image, "image", img.bytes.size());
    img.blocks = uint32_t(std::min<uint64_t>((img.bytes.size() + kBlockBytes - 1) / kBlockBytes, dt::kBlocks));
    img.hasOtp = img.bytes.size() > dt::kOtpImageBase;
    // The host works on whole blocks: a short last block is padded with erased bytes.
    img.bytes.resize(img.hasOtp ? maxBytes : uint64_t(img.blocks) * kBlockBytes, 0xFF);
    // The OTP pages: the image's tail after block 2047, or the job's own OTP file.
    if (img.hasOtp) img.otpPart.assign(img.bytes.begin() + long(dt::kOtpImageBase), img.bytes.end());
    if (job.otp_image) {
        if (img.hasOtp) throw JobError(job.otp_image->string() + ": the image already carries the OTP pages");
        img.otpPart = FileBytes(*job.otp_image, "OTP image", kOtpBytes);
        wholePages(*job.otp_image, "OTP image", img.otpPart.size());
        img.otpPart.resize(kOtpBytes, 0xFF);
    }
    img.withOtp = !img.otpPart.empty();
    return img;
}

ImagePageInfo Window(uint8_t* base, uint32_t first, uint32_t count)
{
    ImagePageInfo w;
    w.beg_data_p = base + uint64_t(first) * kBlockBytes;
    w.end_data_p = w.beg_data_p + uint64_t(count) * kBlockBytes - 1;
    w.OffsetSet(uint64_t(first) * kBlockBytes);
    w.sector_num = first;
    w.num_sectors = count;
    return w;
}

ImagePageInfo ErasedWindow(JobImage& img, uint32_t block)
{
    if (img.erased.empty()) img.erased.assign(kBlockBytes, 0xFF);
    ImagePageInfo w;
    w.beg_data_p = img.erased.data();
    w.end_data_p = w.beg_data_p + kBlockBytes - 1;
    w.OffsetSet(uint64_t(block) * kBlockBytes);
    w.sector_num = block;
    w.num_sectors = 1;
    return w;
}

bool ErasedIntact(const JobImage& img)
{
    return std::all_of(img.erased.begin(), img.erased.end(), [](uint8_t b) { return b == 0xFF; });
}

// One OTP page (host sector 2048 + j) as its own window over the OTP part (30 pages from image
// byte 0x10800000): the host hands the OTP area to the algorithm sector by sector after the blocks.
ImagePageInfo OtpWindow(uint8_t* otpPart, uint32_t sector)
{
    const DEVSECTOR& s = dt::_sects[sector];
    ImagePageInfo w;
    w.beg_data_p = otpPart + (s.first - dt::kOtpImageBase);
    w.end_data_p = otpPart + (s.last - dt::kOtpImageBase);
    w.OffsetSet(s.first);
    w.sector_num = sector;
    w.num_sectors = 1;
    return w;
}

}  // namespace nandhost
