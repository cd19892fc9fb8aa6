// Module entry and the host handshake: the process "lm_alg_main" builds the algorithm object,
// hands it to the host over signal 3 and destroys it on signal 4.
#pragma once
#include <cstdint>

#include "include/FlashAlg.h"
#include "ose.h"

constexpr SIGSELECT kSigAlgPtr = 3;   // host -> module: host interface; module -> host: algorithm
constexpr SIGSELECT kSigAlgDestroy = 4;

// Signal 3: word 0 the number (big-endian), then a pointer-sized field.
struct LmPtrSignal {
    uint8_t sig_no[4];
    void* ptr;
};
struct LmPlainSignal {
    uint8_t sig_no[4];
};

union SIGNAL {
    uint8_t sig_no[4];
    LmPtrSignal ptr_sig;
    LmPlainSignal plain;
};

void lm_alg_main();
void LmAlgInit();
PLAlgorithm* AlgoCreate();

// The seam through which AlgoCreate builds the algorithm object. The engine installs the
// module's factory at start-up; tests may install their own.
using AlgoFactory = PLAlgorithm* (*)();
void AlgoFactorySet(AlgoFactory f);
AlgoFactory AlgoFactoryGet();
