// Stopping the emulation from another thread (the time limit, a pause).
//
// Unicorn 2.0 checks for a stop at the start of each translated block and
// after each memory access inside one. A stop asked for with uc_emu_stop
// from another thread then leaves IP where an earlier block stored it
// (Unicorn skips the resync when a stop was asked for), so the stop names a
// place the program was not at. Asking the CPU only to leave its chain of
// blocks (cpu_exit) makes Unicorn set IP to the start of the block that was
// running; the machine (linked with the static Unicorn library) wraps
// Unicorn's cpu_exec, where the emulation thread comes out of that chain,
// and asks for the stop there itself. IP is then the start of the block
// that was running, but when the stop came after a memory access inside
// it, the registers and memory are some instructions further on: such a
// stop is inexact (RunResult::exact), good for naming where the program
// was, not for going on from there. An exact stop from another thread
// needs the machine's stop gate (RunUntil::pausable). Without the wraps
// this falls back to uc_emu_stop.
#pragma once

#include <unicorn/unicorn.h>

#include "engine_wraps.h"

namespace tavorun::remote_stop {

// Asks the emulation of `uc` (whose wraps are `wraps`) to stop. Thread-safe.
// A request while the processor is between two starts is dropped by
// Unicorn: ask again until the run is over.
void request(EngineWraps& wraps, uc_engine* uc);

} // namespace tavorun::remote_stop
