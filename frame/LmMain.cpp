// Module entry and host handshake.
#include "LmMain.h"

#include "LM_Phapi.h"

namespace {
// Runs the module's side of the handshake: an installed factory makes the algorithm, the host's
// interface arrives in one signal, and the algorithm pointer goes back in the reply. LmAlgInit
// then stays in a receive loop, where the destroy signal ends the algorithm's life but not the
// loop. A factory has to be set before LmAlgInit calls AlgoCreate, which otherwise yields null.
constinit AlgoFactory g_factory = nullptr;
}

void AlgoFactorySet(AlgoFactory f) { g_factory = f; }
AlgoFactory AlgoFactoryGet() { return g_factory; }

PLAlgorithm* AlgoCreate() { return g_factory != nullptr ? g_factory() : nullptr; }

void LmAlgInit()
{
    // The first entry is the count of signal numbers that follow; a count of 0 accepts any signal.
    static const SIGSELECT kWaitAlgPtr[] = {1, kSigAlgPtr};
    static const SIGSELECT kAnySignal[] = {0};

    PLAlgorithm* alg = AlgoCreate();
    if (alg == nullptr) {
        dbgprintf("LmAlgInit():  Unable to create algorithm.\n");
    } else {
        union SIGNAL* sig = receive(kWaitAlgPtr);
        dbgprintf("LmAlgInit():  Received ptr to ProgAPI\n");
        bool registered = true;
        try {
            alg->ProgApiPtrSet(static_cast<ProgAPI*>(sig->ptr_sig.ptr));
        } catch (...) {
            // A raise here has no host call to unwind to (board not recognised, say).
            dbgprintf("LmAlgInit():  Error while registering ProgAPI, no reply sent\n");
            // The object stays alive without a reply and is still destroyed by a later
            // kSigAlgDestroy.
            registered = false;
        }
        if (registered) {
            union SIGNAL* reply = alloc(sizeof(LmPtrSignal), kSigAlgPtr);
            reply->ptr_sig.ptr = alg;
            send(&reply, sender(&sig));
            dbgprintf("LmAlgInit():  Sent ptr to PLAlgorithm.\n");
        }
        free_buf(&sig);
    }

    for (;;) {
        union SIGNAL* sig = receive(kAnySignal);
        if (SigNoGet(sig) == kSigAlgDestroy) {
            if (alg != nullptr) {
                try {
                    PLAlgorithm::AlgorithmDestruct(alg);
                } catch (...) {
                    dbgprintf("LmAlgInit():  Error while destroying algorithm\n");
                }
                // Cleared even after a raise, so a repeated destroy signal gets its reply without
                // a second destruction.
                alg = nullptr;
            }
            union SIGNAL* reply = alloc(sizeof(LmPlainSignal), kSigAlgDestroy);
            send(&reply, sender(&sig));
        } else {
            dbgprintf("LmAlgInit(): Received unknown signal\n");
        }
        free_buf(&sig);
    }
}

void lm_alg_main()
{
    LmAlgInit();
    stop(current_process());
}
