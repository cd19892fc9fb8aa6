// What the steps of nandhost's job runner share: the image as the host hands it over, the module
// as the host starts it, and the helpers one step uses from another.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Runner.h"
#include "frame/DeviceTables.h"
#include "frame/LmMain.h"
#include "include/FlashAlg64.h"
#include "nand/stdnand.h"
#include "sim/host/HostRig.h"
#include "sim/ose/OseSim.h"

namespace nandhost {

namespace dt = devtables;

constexpr uint32_t kBlockBytes = dt::kBlockBytes;
static_assert(kPageBytes == dt::kPageBytes);

inline int DutOf(int socket) { return 4 - socket; }

constexpr const char* kMissing = "Missing parameter: ";

// The module as the host sees it: started, handshaken, destroyed.
class Module {
public:
    explicit Module(sim::host::SimHost& host) : m_host(host)
    {
        m_self = sim::ose::AttachCurrentThread("nandhost");
        // Each job loads the module afresh: its module-wide state is as the loader leaves it.
        StdNand::bDisable_QV = false;
        m_pid = sim::ose::StartModule(lm_alg_main);
    }
    ~Module()
    {
        if (m_alg != nullptr) Destroy();
        sim::ose::KillProcess(m_pid);
        sim::ose::DetachCurrentThread();
    }
    PLAlgorithm* Handshake()
    {
        union SIGNAL* s = alloc(sizeof(LmPtrSignal), kSigAlgPtr);
        s->ptr_sig.ptr = static_cast<ProgAPI*>(&m_host);
        send(&s, m_pid);
        static const SIGSELECT sel[] = {1, kSigAlgPtr};
        union SIGNAL* r = receive_w_tmo(10000, sel);
        if (r == nullptr) return nullptr;
        m_alg = static_cast<PLAlgorithm*>(r->ptr_sig.ptr);
        free_buf(&r);
        return m_alg;
    }
    bool Destroy()
    {
        union SIGNAL* s = alloc(sizeof(LmPlainSignal), kSigAlgDestroy);
        send(&s, m_pid);
        static const SIGSELECT sel[] = {1, kSigAlgDestroy};
        union SIGNAL* r = receive_w_tmo(10000, sel);
        m_alg = nullptr;
        if (r == nullptr) return false;
        free_buf(&r);
        return true;
    }

private:
    sim::host::SimHost& m_host;
    PROCESS m_self = 0;
    PROCESS m_pid = 0;
    PLAlgorithm* m_alg = nullptr;
};

// The image as the host hands it over: whole blocks, and the OTP pages when the job has them.
struct JobImage {
    std::vector<uint8_t> bytes;    // whole blocks (and the OTP tail when the image carries it)
    std::vector<uint8_t> otpPart;  // the 30 OTP pages, empty when the job has none
    uint32_t blocks = 0;
    bool hasOtp = false;   // the OTP pages follow block 2047 in the image
    bool withOtp = false;  // the OTP pages take part (from the image or the job's OTP file)
    // The blocks past the file, up to the scheme's block count, are erased image: one erased block
    // stands for each of them in the windows the host hands over (empty while not needed).
    std::vector<uint8_t> erased;
    // The blocks past the file that the host hands over for program and verify: those where the
    // scheme writes pages of its own and that the engine's pre-programming does not write.
    std::vector<uint32_t> tail;
};

constexpr size_t kOtpBytes = size_t(dt::kOtpPages) * kPageBytes;

// Image.cpp: the job's image and OTP part in, and the windows the host hands over.
JobImage ImageLoad(const Job& job, const RunOptions& opts, std::vector<std::string>& warnings);
ImagePageInfo Window(uint8_t* base, uint32_t first, uint32_t count);
ImagePageInfo OtpWindow(uint8_t* otpPart, uint32_t sector);
// The window over block `block` past the file: the erased block (taken when first needed).
ImagePageInfo ErasedWindow(JobImage& img, uint32_t block);
// Whether the erased block is still all 0xFF (nothing wrote into the host's windows).
bool ErasedIntact(const JobImage& img);

// BoardSetUp.cpp: the board's sockets and the host's settings as the job describes them.
void BoardSetUp(const Job& job, JobImage& img, sim::HostRig& rig);

// Placement.cpp: each socket's placement of the image blocks after power-up.
struct PlacedRun {
    uint32_t image_first, image_last, device_first;
};
std::vector<PlacedRun> PlacedRuns(const Placement& pl);
void PlacementCollect(const Job& job, JobImage& img, sim::host::SimHost& host, JobOutcome& out,
                      uint32_t& progBlocks, std::map<int, std::vector<uint32_t>>& badLists);

// Report.cpp: where failure reports point, and raised errors as text.
ReportPlace PlaceOf(const OpOutcome& oo, size_t k, const JobOutcome& out);
std::string PlaceText(const ReportPlace& pl, int socket);
std::string RaisedText(const sim::host::HostError& e);

// Run.cpp: one run of the job as given; with a refusal, the module is loaded and nothing is run.
JobOutcome RunOnce(const Job& job, const RunOptions& opts, const std::optional<std::string>& refusal);
// The same over an image already loaded, with the warnings its loading gave.
JobOutcome RunOnce(const Job& job, const RunOptions& opts, const std::optional<std::string>& refusal, JobImage& img,
                   std::vector<std::string> imageWarnings);

// Probe.cpp: why the job cannot start (an unknown scheme, an option nothing in the job reads, an
// option the scheme needs set another way), before anything runs.
std::optional<std::string> JobPreflight(const Job& job, const RunOptions& opts, JobImage& img);

// OutputFiles.cpp: device dumps and read-back images; a write that fails removes its partial file
// and throws JobError naming the file and the system's reason.
void WriteDump(const sim::board::NandDevice& dev, const std::filesystem::path& file, uint32_t first, uint32_t last);
void WriteOtpDump(const sim::board::NandDevice& dev, const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

}  // namespace nandhost
