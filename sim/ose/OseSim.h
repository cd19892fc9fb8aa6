// Test-side control of the operating-system stand-in: process start, debug-output capture and
// signal accounting.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ose.h"

namespace sim::ose {

struct ProcessInfo {
    PROCESS pid;
    std::string name;
    OSPRIORITY priority;
    uint32_t stack_size;
    bool stopped;
};

// Gives the calling thread a process identity (for tests and hosts that send signals).
PROCESS AttachCurrentThread(const std::string& name);
void DetachCurrentThread();

// Creates a prioritized process running entry on its own thread, started at once.
PROCESS CreateProcess(const std::string& name, OSPRIORITY priority, uint32_t stackSize, std::function<void()> entry);
// The module's start-up: static initialisers have already run when the program loaded; this
// creates "lm_alg_main" (priority 13, 4000-byte stack) and starts it with the given entry.
PROCESS StartModule(void (*entry)());
// Stops a process blocked in receive (it unwinds out of its entry) and joins its thread.
void KillProcess(PROCESS pid);
bool ProcessInfoGet(PROCESS pid, ProcessInfo& out);
PROCESS ProcessByName(const std::string& name);

// Signals allocated and not yet freed, over all processes.
long LiveSignalCount();
// Number of queued signals of a process.
size_t QueuedSignalCount(PROCESS pid);

// Debug output capture (thread-safe). Echo also prints it to standard error.
std::string DebugOutput();
std::vector<std::string> DebugLines();
void DebugClear();
void DebugEcho(bool on);

}  // namespace sim::ose
