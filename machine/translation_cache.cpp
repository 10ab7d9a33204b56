#include "translation_cache.h"

#include "engine_wraps.h"

namespace tavorun::translation_cache {

void flush(State& state)
{
    uc_ctl(state.watched, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
    state.due = false;
    ++state.flushes;
}

namespace {

// The translator made a block at `tb` (a TranslationBlock, which Unicorn
// places in the buffer just before its code).
[[maybe_unused]] void note_block(State& state, const void* tb)
{
    if (!bounded(state))
        return;
    uintptr_t at = reinterpret_cast<uintptr_t>(tb);
    if (state.lowest == 0 || at < state.lowest)
        state.lowest = at;
    uintptr_t used = at - state.lowest;
    if (used >= kBufferSize) {
        state.layout_known = false; // not where a block of this buffer can be
        return;
    }
    if (used > kBufferSize / 2 && state.watched != nullptr) {
        // Asked again for every block until the run loop has flushed.
        state.due = true;
        uc_emu_stop(state.watched);
    }
}

} // namespace

} // namespace tavorun::translation_cache

#ifdef TAVO_RUN_UNICORN_WRAPS

#include <sys/mman.h>

// Unicorn 2.0's tcg_exec_init(uc, tb_size), which its x86 set-up calls
// with 0 (the default of 1 GiB), and its translator, which cpu-exec.c calls
// for every block it runs (the only other caller, uc_ctl_request_cache, is
// never used here).
extern "C" {
void __real_tcg_exec_init_x86_64(void* uc, unsigned long tb_size);
void* __real_tb_gen_code_x86_64(void* cpu, uint64_t pc, uint64_t cs_base, uint32_t flags, int cflags);
int __real_qemu_madvise(void* address, size_t size, int advice);

void __wrap_tcg_exec_init_x86_64(void* uc, unsigned long tb_size)
{
    tavorun::EngineWraps* wraps = tavorun::entered_engine();
    if (tb_size == 0 && wraps != nullptr) {
        tb_size = tavorun::translation_cache::kBufferSize;
        wraps->cache.sized = true;
    }
    __real_tcg_exec_init_x86_64(uc, tb_size);
}

// Unicorn asks for transparent huge pages for its translation buffer. The
// machine's buffer is small and made anew for every run, which touches a
// few pages of it: a huge page is a 2 MiB clear at the first touch, a
// seventh of a short run's time and more when runs go at once in threads
// (bench/RESULTS.md). The buffer keeps small pages, also where huge pages
// are the system's default.
int __wrap_qemu_madvise(void* address, size_t size, int advice)
{
    if (tavorun::entered_engine() != nullptr && advice == MADV_HUGEPAGE)
        return madvise(address, size, MADV_NOHUGEPAGE);
    return __real_qemu_madvise(address, size, advice);
}

void* __wrap_tb_gen_code_x86_64(void* cpu, uint64_t pc, uint64_t cs_base, uint32_t flags, int cflags)
{
    tavorun::EngineWraps* wraps = tavorun::entered_engine();
    if (wraps != nullptr)
        wraps->cache.cpu.store(cpu, std::memory_order_relaxed);
    void* tb = __real_tb_gen_code_x86_64(cpu, pc, cs_base, flags, cflags);
    if (tb != nullptr && wraps != nullptr) {
        tavorun::store_path::note_translated(wraps->stores, cpu, tb, pc);
        tavorun::translation_cache::note_block(wraps->cache, tb);
    }
    return tb;
}
}

#endif
