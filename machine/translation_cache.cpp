#include "translation_cache.h"

#include "store_path.h"

namespace tavorun::translation_cache {

namespace {

uc_engine* watched = nullptr;
void* the_cpu = nullptr;
bool sized = false;       // Unicorn was given kBufferSize
bool layout_known = true; // blocks lie in one buffer of kBufferSize
uintptr_t lowest = 0;     // the lowest block seen: the buffer's start
bool due = false;         // half the buffer is used
uint64_t flush_count = 0;

} // namespace

void attach(uc_engine* uc) { watched = uc; }
void detach() { watched = nullptr; }
bool flush_due() { return due; }
uint64_t flushes() { return flush_count; }
bool bounded() { return sized && layout_known; }
void* cpu() { return the_cpu; }

void flush(uc_engine* uc)
{
    uc_ctl(uc, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0));
    due = false;
    ++flush_count;
}

namespace {

// The translator made a block at `tb` (a TranslationBlock, which Unicorn
// places in the buffer just before its code).
void note_block(const void* tb)
{
    if (!bounded())
        return;
    uintptr_t at = reinterpret_cast<uintptr_t>(tb);
    if (lowest == 0 || at < lowest)
        lowest = at;
    uintptr_t used = at - lowest;
    if (used >= kBufferSize) {
        layout_known = false; // not where a block of this buffer can be
        return;
    }
    if (used > kBufferSize / 2 && watched != nullptr) {
        // Asked again for every block until the run loop has flushed.
        due = true;
        uc_emu_stop(watched);
    }
}

} // namespace

} // namespace tavorun::translation_cache

#ifdef TAVO_RUN_UNICORN_WRAPS

// Unicorn 2.0's tcg_exec_init(uc, tb_size), which its x86 set-up calls
// with 0 (the default of 1 GiB), and its translator, which cpu-exec.c calls
// for every block it runs (the only other caller, uc_ctl_request_cache, is
// never used here).
extern "C" {
void __real_tcg_exec_init_x86_64(void* uc, unsigned long tb_size);
void* __real_tb_gen_code_x86_64(void* cpu, uint64_t pc, uint64_t cs_base, uint32_t flags, int cflags);

void __wrap_tcg_exec_init_x86_64(void* uc, unsigned long tb_size)
{
    if (tb_size == 0) {
        tb_size = tavorun::translation_cache::kBufferSize;
        tavorun::translation_cache::sized = true;
    }
    __real_tcg_exec_init_x86_64(uc, tb_size);
}

void* __wrap_tb_gen_code_x86_64(void* cpu, uint64_t pc, uint64_t cs_base, uint32_t flags, int cflags)
{
    tavorun::translation_cache::the_cpu = cpu;
    void* tb = __real_tb_gen_code_x86_64(cpu, pc, cs_base, flags, cflags);
    if (tb != nullptr) {
        tavorun::store_path::note_translated(cpu, tb, pc);
        tavorun::translation_cache::note_block(tb);
    }
    return tb;
}
}

#endif
