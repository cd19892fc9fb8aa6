// nandhost: a command-line programmer host over the stand-in board. It loads the module, runs
// the handshake and drives the algorithm object the module hands over.
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/LmMain.h"
#include "include/FlashAlg64.h"
#include "frame/DeviceTables.h"
#include "sim/host/HostRig.h"
#include "sim/ose/OseSim.h"

namespace {

// Until the module carries its own engine factory, the host loads the bare image-window base.
struct BareAlgorithm : FlashAlg64 {
    BareAlgorithm() : FlashAlg64(&devtables::_parms, devtables::_pins.data(), devtables::_sects.data())
    {
        m_type = AlgorithmTypes::ALGO_NAND;
    }
};

PLAlgorithm* BareFactory()
{
    auto* a = new (PoolTag{}) BareAlgorithm();
    if (a != nullptr) a->PoolFlagSet();
    return a;
}

int Usage()
{
    std::fprintf(stderr, "usage: nandhost info\n");
    return 2;
}

// Handshake with the module, print the host's view of the device tables, destroy.
int Info()
{
    sim::HostRig rig;
    PROCESS self = sim::ose::AttachCurrentThread("nandhost");
    if (AlgoFactoryGet() == nullptr) AlgoFactorySet(BareFactory);
    PROCESS module = sim::ose::StartModule(lm_alg_main);

    static const SIGSELECT any[] = {0};
    union SIGNAL* s = alloc(sizeof(LmPtrSignal), kSigAlgPtr);
    s->ptr_sig.ptr = static_cast<ProgAPI*>(&rig.host);
    send(&s, module);
    union SIGNAL* r = receive_w_tmo(5000, any);
    if (r == nullptr || SigNoGet(r) != kSigAlgPtr) {
        std::fprintf(stderr, "nandhost: the module did not answer the handshake\n");
        if (r) free_buf(&r);
        sim::ose::KillProcess(module);
        return 2;
    }
    auto* alg = static_cast<PLAlgorithm*>(r->ptr_sig.ptr);
    free_buf(&r);
    std::printf("handshake: algorithm object at %p, kind %u\n", static_cast<void*>(alg), alg->AlgoTypeGet() & 0xFFFF);
    rig.host.Call([&] { alg->Initialize(); });

    const DEVPARMS* p = alg->GetDevParms();
    std::printf("device: manufacturer 0x%02X, device 0x%02X, %u-bit bus, adapter %u\n", p->man_id, p->dev_id,
                p->bus_width, p->adapter);
    std::printf("image: %u bytes in %u sectors (%u blocks + %u OTP pages)\n", p->image_size, p->num_sectors,
                devtables::kBlocks, devtables::kOtpPages);
    std::printf("supplies: %u / %u / %u; polls: erase %u, program %u\n", p->supply1, p->supply2, p->supply3,
                p->erase_timeout, p->prog_timeout);
    if (auto* fa = dynamic_cast<FlashAlg*>(alg)) {
        const DEVSECTORS* sec = fa->GetDevSectors();
        std::printf("sector 0: 0x%08X-0x%08X; first OTP sector 2048: 0x%08X-0x%08X\n", sec[0].first, sec[0].last,
                    sec[2048].first, sec[2048].last);
    }

    s = alloc(sizeof(LmPlainSignal), kSigAlgDestroy);
    send(&s, module);
    r = receive_w_tmo(5000, any);
    const bool destroyed = r != nullptr && SigNoGet(r) == kSigAlgDestroy;
    if (r) free_buf(&r);
    std::printf("destroy: %s\n", destroyed ? "answered" : "no answer");
    sim::ose::KillProcess(module);
    sim::ose::DetachCurrentThread();
    (void)self;
    return destroyed ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "info") == 0) return Info();
    return Usage();
}
