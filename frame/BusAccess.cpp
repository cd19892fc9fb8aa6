// Register-access layer: dispatch to the installed backend.
#include "BusAccess.h"

#include <cstdlib>

namespace bus {
namespace {
// Forwards each bus access to one installed backend, held in a single pointer that all callers
// share. Access functions go through B(), which stops the program when the pointer is null, so
// BackendSet has to run before the first access. Runs, polls and copies are passed on as one call
// each, not split here, which lets a backend replace the default loops with something faster.
Backend* g_backend = nullptr;

Backend& B()
{
    // Without a backend there is no bus: stop rather than invent values.
    if (g_backend == nullptr) std::abort();
    return *g_backend;
}
}  // namespace

// Only the pointer is kept and nothing is deleted here, so the backend must outlive its use.
// Passing null uninstalls it.
void BackendSet(Backend* b) { g_backend = b; }
Backend* BackendGet() { return g_backend; }

uint8_t Read8(uint32_t addr) { return B().Read8(addr); }
uint16_t Read16(uint32_t addr) { return B().Read16(addr); }
uint32_t Read32(uint32_t addr) { return B().Read32(addr); }
void Write8(uint32_t addr, uint8_t v) { B().Write8(addr, v); }
void Write16(uint32_t addr, uint16_t v) { B().Write16(addr, v); }
void Write32(uint32_t addr, uint32_t v) { B().Write32(addr, v); }
uint32_t ImmrGet() { return B().ImmrGet(); }

void Spin(uint32_t loops) { B().SpinMany(loops); }
void WriteBytes16(uint32_t addr, const uint8_t* bytes, size_t n) { B().WriteBytes16(addr, bytes, n); }
size_t CompareBytes16(uint32_t valueAddr, uint32_t resultAddr, const uint8_t* bytes, size_t n, uint16_t* result)
{
    return B().CompareBytes16(valueAddr, resultAddr, bytes, n, result);
}

uint32_t Poll32(uint32_t addr, uint32_t mask, uint32_t maxLoads) { return B().Poll32(addr, mask, maxLoads); }

uint16_t Poll16(uint32_t addr, uint32_t spinLoops, uint32_t maxLoads)
{
    return B().Poll16(addr, spinLoops, maxLoads);
}

void CopyToRam(uint32_t addr, const uint8_t* src, size_t len) { B().CopyToRam(addr, src, len); }

void CopyFromRam(uint32_t addr, uint8_t* dst, size_t len) { B().CopyFromRam(addr, dst, len); }

}  // namespace bus
