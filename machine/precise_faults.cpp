#include "precise_faults.h"

#ifdef TAVO_RUN_UNICORN_WRAPS

#include "engine_wraps.h"

// QEMU 5.0's softmmu helpers for the x86 target (target_ulong is 64 bits):
//   tcg_target_ulong helper_ret_ldub_mmu(env, addr, oi, retaddr), and the
//   same for lduw, ldul and ldq (little-endian);
//   void helper_ret_stb_mmu(env, addr, value, oi, retaddr), and the same for
//   stw, stl and stq,
// which tcg.c's x86 back end calls from translated code with the host return
// address `retaddr` in that code; and translate-all.c's
//   bool cpu_restore_state(CPUState* cpu, uintptr_t host_pc, bool will_exit),
// which does nothing for an address outside the translation buffer. The
// store wrappers first write what they can themselves (store_path.h).
extern "C" {
bool cpu_restore_state_x86_64(void* cpu, uintptr_t host_pc, bool will_exit);
}

namespace {

void restore_if_outside(uint64_t addr, unsigned size, uintptr_t retaddr)
{
    const tavorun::EngineWraps* wraps = tavorun::entered_engine();
    if (wraps == nullptr || (addr >= wraps->faults.base && addr + size <= wraps->faults.end))
        return;
    if (void* cpu = wraps->cache.cpu.load(std::memory_order_relaxed))
        cpu_restore_state_x86_64(cpu, retaddr, true);
}

} // namespace

#define TAVO_RUN_LOAD(name, size)                                                                                      \
    uint64_t __real_##name(void* env, uint64_t addr, uint32_t oi, uintptr_t retaddr);                                  \
    uint64_t __wrap_##name(void* env, uint64_t addr, uint32_t oi, uintptr_t retaddr)                                   \
    {                                                                                                                  \
        restore_if_outside(addr, size, retaddr);                                                                       \
        return __real_##name(env, addr, oi, retaddr);                                                                  \
    }
#define TAVO_RUN_STORE(name, type)                                                                                     \
    void __real_##name(void* env, uint64_t addr, type value, uint32_t oi, uintptr_t retaddr);                          \
    void __wrap_##name(void* env, uint64_t addr, type value, uint32_t oi, uintptr_t retaddr)                           \
    {                                                                                                                  \
        if (const tavorun::EngineWraps* wraps = tavorun::entered_engine())                                             \
            if (tavorun::store_path::store_directly(wraps->stores, addr, value))                                       \
                return;                                                                                                \
        restore_if_outside(addr, sizeof(type), retaddr);                                                               \
        __real_##name(env, addr, value, oi, retaddr);                                                                  \
    }

extern "C" {
TAVO_RUN_LOAD(helper_ret_ldub_mmu_x86_64, 1)
TAVO_RUN_LOAD(helper_le_lduw_mmu_x86_64, 2)
TAVO_RUN_LOAD(helper_le_ldul_mmu_x86_64, 4)
TAVO_RUN_LOAD(helper_le_ldq_mmu_x86_64, 8)
TAVO_RUN_STORE(helper_ret_stb_mmu_x86_64, uint8_t)
TAVO_RUN_STORE(helper_le_stw_mmu_x86_64, uint16_t)
TAVO_RUN_STORE(helper_le_stl_mmu_x86_64, uint32_t)
TAVO_RUN_STORE(helper_le_stq_mmu_x86_64, uint64_t)
}

#endif
