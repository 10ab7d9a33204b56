// Memory faults reported at the instruction that faulted.
//
// Unicorn 2.0 ends the emulation at a load or store outside mapped memory
// without bringing the instruction pointer up to date: IP still names the
// start of the translated block, often instructions before the culprit.
// The translated code calls eight load and store helpers when its inline
// check of the emulated TLB fails; tavo-run (linked with the static Unicorn
// library) wraps them, and for an access outside the program's segment
// first asks Unicorn to restore the processor state of that instruction
// from the host address of the call, as QEMU does for its own faults.
#pragma once

#include <cstdint>

namespace tavorun::precise_faults {

// The memory the program may reach: linear addresses [base, base + size).
void watch(uint64_t base, uint64_t size);

} // namespace tavorun::precise_faults
