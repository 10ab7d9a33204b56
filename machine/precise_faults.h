// Memory faults reported at the instruction that faulted.
//
// Unicorn 2.0 ends the emulation at a load or store outside mapped memory
// without bringing the instruction pointer up to date: IP still names the
// start of the translated block, often instructions before the culprit.
// The translated code calls eight load and store helpers when its inline
// check of the emulated TLB fails; the machine (linked with the static Unicorn
// library) wraps them, and for an access outside the program's segment
// first asks Unicorn to restore the processor state of that instruction
// from the host address of the call, as QEMU does for its own faults.
#pragma once

#include <cstdint>

namespace tavorun::precise_faults {

// The memory the program may reach: linear addresses [base, end), of one
// engine (see engine_wraps.h).
struct State {
    uint64_t base = 0;
    uint64_t end = 0;
};

inline void watch(State& state, uint64_t base, uint64_t size)
{
    state.base = base;
    state.end = base + size;
}

} // namespace tavorun::precise_faults
