// What the tracers share: taking their per-instruction hook away.
#pragma once

#include <unicorn/unicorn.h>

#include "machine/machine.h"

namespace tavorun {

// Past a tracer's limit its hook goes, and the processor starts again
// without the translated code that called it, so the rest runs at full
// speed. `hook` is 0 afterwards; `machine` may be null.
inline void drop_trace_hook(uc_engine* uc, uc_hook& hook, Machine* machine)
{
    if (hook == 0)
        return;
    uc_hook_del(uc, hook);
    hook = 0;
    if (machine != nullptr && machine->running())
        machine->restart();
}

} // namespace tavorun
