#include "remote_stop.h"

#ifdef TAVO_RUN_UNICORN_WRAPS

// QEMU's cpu_exit(CPUState*), made for other threads to call, and Unicorn
// 2.0's int cpu_exec(struct uc_struct*, CPUState*), which cpus.c calls in its
// loop and after which that loop ends when a stop was asked for.
extern "C" {
void cpu_exit(void* cpu);
int __real_cpu_exec_x86_64(void* uc, void* cpu);

int __wrap_cpu_exec_x86_64(void* uc, void* cpu)
{
    const int result = __real_cpu_exec_x86_64(uc, cpu);
    tavorun::EngineWraps* wraps = tavorun::entered_engine();
    if (wraps != nullptr && wraps->stop_wanted.load())
        uc_emu_stop(static_cast<uc_engine*>(uc));
    return result;
}
}

namespace tavorun::remote_stop {

void request(EngineWraps& wraps, uc_engine* uc)
{
    void* cpu = wraps.cache.cpu.load();
    if (cpu == nullptr) {
        uc_emu_stop(uc); // nothing translated yet: no block has left IP behind
        return;
    }
    wraps.stop_wanted = true;
    cpu_exit(cpu);
}

} // namespace tavorun::remote_stop

#else

namespace tavorun::remote_stop {

void request(EngineWraps&, uc_engine* uc) { uc_emu_stop(uc); }

} // namespace tavorun::remote_stop

#endif
