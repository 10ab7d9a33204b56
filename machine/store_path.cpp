#include "store_path.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "engine_wraps.h"

#ifdef TAVO_RUN_UNICORN_WRAPS

// Unicorn 2.0's own functions (QEMU 5.0 translate-all.c, x86 target), as
// cputlb.c calls them for a store to RAM:
//   pages = page_collection_lock(uc, ram_addr, ram_addr + size);
//   tb_invalidate_phys_page_fast(uc, pages, ram_addr, size, retaddr);
//   page_collection_unlock(pages);
// ld --wrap reaches only calls from other object files, so translate-all.c's
// own calls of these functions still go to Unicorn's. The translator's
// wrapper (translation_cache.cpp) reports every block it makes.
extern "C" {
void* __real_page_collection_lock_x86_64(void* uc, uint64_t start, uint64_t end);
void __real_page_collection_unlock_x86_64(void* pages);
void __real_tb_invalidate_phys_page_fast_x86_64(void* uc, void* pages, uint64_t start, int len, uintptr_t retaddr);
// Clears the "check every store" mark of a TLB entry, as QEMU does once a page is known to hold no code.
void tlb_set_dirty_x86_64(void* cpu, uint64_t vaddr);
void tlb_flush_x86_64(void* cpu);
}

namespace {

using tavorun::kSegmentSize;
using tavorun::store_path::kPages;
using tavorun::store_path::State;

constexpr uint64_t kUnknown = ~uint64_t{0};

// Handed to cputlb.c instead of a page collection when a store needs no
// question; only the wrappers below ever see it.
char no_question;

bool may_hold_code(const State& s, uint64_t start, uint64_t end)
{
    if (start < s.segment_ram || end > s.segment_ram + kSegmentSize || end < start)
        return true;
    for (uint64_t a = start; a < end; ++a)
        if (s.code_bytes.marked(static_cast<uint32_t>(a - s.segment_ram)))
            return true;
    return false;
}

void forget_code(State& s)
{
    s.code_bytes.clear();
    for (int page = 0; page < kPages; ++page)
        s.page_has_code[page] = s.page_is_fast[page] = false;
}

} // namespace

namespace tavorun::store_path {

// TranslationBlock of QEMU 5.0 for a 64-bit target_ulong: pc at offset 0,
// cs_base at 8, flags at 16, size (uint16_t) at 20.
void note_translated(State& s, void* the_cpu, const void* tb, uint64_t pc)
{
    if (s.segment_linear == kUnknown)
        return;
    uint64_t tb_pc = 0;
    uint16_t size = 0;
    std::memcpy(&tb_pc, tb, sizeof tb_pc);
    std::memcpy(&size, static_cast<const char*>(tb) + 20, sizeof size);
    if (tb_pc != pc || size == 0 || size > 2 * 4096) {
        // Not the layout we know: from now on every store asks its question.
        s.shortcut_on = false;
        s.layout_known = false;
        for (bool& fast : s.page_is_fast)
            fast = false;
        tlb_flush_x86_64(the_cpu);
        return;
    }
    bool flush = false;
    for (uint64_t a = pc; a < pc + size; ++a) {
        if (a < s.segment_linear || a >= s.segment_linear + kSegmentSize)
            continue;
        uint64_t offset = a - s.segment_linear;
        s.code_bytes.mark(static_cast<uint32_t>(offset));
        size_t page = offset / 4096;
        s.page_has_code[page] = true;
        if (s.page_is_fast[page]) {
            s.page_is_fast[page] = false;
            flush = true;
        }
    }
    // Stores to a page that now holds code must be checked again: the TLB
    // entries are refilled with their "check every store" mark.
    if (flush)
        tlb_flush_x86_64(the_cpu);
}

} // namespace tavorun::store_path

namespace {

// A store that touches no code: once its page holds no code at all, the
// TLB entry of the page loses its "check every store" mark, and the stores
// that follow take the translated code's own fast path.
void skip_question(tavorun::EngineWraps& wraps, uint64_t start)
{
    State& s = wraps.stores;
    uint64_t offset = start - s.segment_ram;
    size_t page = offset / 4096;
    void* the_cpu = wraps.cache.cpu.load(std::memory_order_relaxed);
    if (the_cpu == nullptr || s.page_has_code[page] || s.page_is_fast[page])
        return;
    s.page_is_fast[page] = true;
    tlb_set_dirty_x86_64(the_cpu, s.segment_linear + offset);
}

// The engines of watch_hooks, with the state of each; hooks are added and
// removed seldom, and from any thread.
std::mutex watched_mutex;
std::vector<std::pair<uc_engine*, State*>> watched_engines;

void count_write_hook(uc_engine* uc, uc_hook hook, bool added)
{
    std::lock_guard<std::mutex> lock(watched_mutex);
    for (auto& [engine, state] : watched_engines) {
        if (engine != uc)
            continue;
        std::vector<uc_hook>& hooks = state->write_hooks;
        auto known = std::find(hooks.begin(), hooks.end(), hook);
        if (added && known == hooks.end())
            hooks.push_back(hook);
        else if (!added && known != hooks.end())
            hooks.erase(known);
        state->write_hook_count.store(static_cast<uint32_t>(hooks.size()));
    }
}

} // namespace

extern "C" {

void* __wrap_page_collection_lock_x86_64(void* uc, uint64_t start, uint64_t end)
{
    if (tavorun::EngineWraps* wraps = tavorun::entered_engine()) {
        State& s = wraps->stores;
        if (s.calibrating && s.first_store == kUnknown)
            s.first_store = start;
        if (s.shortcut_on && !may_hold_code(s, start, end)) {
            skip_question(*wraps, start);
            return &no_question;
        }
    }
    return __real_page_collection_lock_x86_64(uc, start, end);
}

void __wrap_tb_invalidate_phys_page_fast_x86_64(void* uc, void* pages, uint64_t start, int len, uintptr_t retaddr)
{
    if (pages == &no_question)
        return;
    __real_tb_invalidate_phys_page_fast_x86_64(uc, pages, start, len, retaddr);
}

void __wrap_page_collection_unlock_x86_64(void* pages)
{
    if (pages == &no_question)
        return;
    __real_page_collection_unlock_x86_64(pages);
}

// Unicorn 2.0's uc_hook_add, whose variable arguments are the instruction
// of UC_HOOK_INSN and the opcode and flags of UC_HOOK_TCG_OPCODE, and
// uc_hook_del. A hook on memory writes is called only from Unicorn's store
// helper, so while the engine has one no store is written directly
// (store_directly).
uc_err __real_uc_hook_add(uc_engine* uc, uc_hook* hh, int type, void* callback, void* user_data, uint64_t begin,
                          uint64_t end, ...);
uc_err __real_uc_hook_del(uc_engine* uc, uc_hook hh);

uc_err __wrap_uc_hook_add(uc_engine* uc, uc_hook* hh, int type, void* callback, void* user_data, uint64_t begin,
                          uint64_t end, ...)
{
    va_list more;
    va_start(more, end);
    const int first = (type & (UC_HOOK_INSN | UC_HOOK_TCG_OPCODE)) ? va_arg(more, int) : 0;
    const int second = (type & UC_HOOK_TCG_OPCODE) ? va_arg(more, int) : 0;
    va_end(more);
    const uc_err err = __real_uc_hook_add(uc, hh, type, callback, user_data, begin, end, first, second);
    if (err == UC_ERR_OK && (type & UC_HOOK_MEM_WRITE))
        count_write_hook(uc, *hh, true);
    return err;
}

uc_err __wrap_uc_hook_del(uc_engine* uc, uc_hook hh)
{
    const uc_err err = __real_uc_hook_del(uc, hh);
    if (err == UC_ERR_OK)
        count_write_hook(uc, hh, false);
    return err;
}

} // extern "C"

namespace tavorun::store_path {

bool calibrate(State& s, uc_engine* uc, uint64_t base)
{
    // MOV [00FEh],AL then HLT, at offset 0 of the segment.
    const uint8_t probe[] = {0xA2, 0xFE, 0x00, 0xF4};
    const uint8_t zeros[sizeof probe] = {};
    s.segment_linear = base;
    s.first_store = kUnknown;
    s.calibrating = true;
    bool ran =
        uc_mem_write(uc, base, probe, sizeof probe) == UC_ERR_OK && uc_emu_start(uc, base, base + 3, 0, 0) == UC_ERR_OK;
    s.calibrating = false;
    uc_mem_write(uc, base, zeros, sizeof zeros);
    uc_ctl_remove_cache(uc, base, base + sizeof probe); // forget the probe's translated code
    forget_code(s);
    s.calibrated = s.layout_known && ran && s.first_store != kUnknown && s.first_store >= 0xFE;
    if (s.calibrated)
        s.segment_ram = s.first_store - 0xFE;
    s.shortcut_on = false;
    return s.calibrated;
}

void enable(State& s, bool on) { s.shortcut_on = on && s.calibrated && s.layout_known; }

void watch_hooks(uc_engine* uc, State* state)
{
    std::lock_guard<std::mutex> lock(watched_mutex);
    auto& engines = watched_engines;
    engines.erase(std::remove_if(engines.begin(), engines.end(), [uc](const auto& e) { return e.first == uc; }),
                  engines.end());
    if (state != nullptr)
        engines.emplace_back(uc, state);
}

} // namespace tavorun::store_path

#else // linked without the wrapped store path

namespace tavorun::store_path {

bool calibrate(State&, uc_engine*, uint64_t) { return false; }
void note_translated(State&, void*, const void*, uint64_t) {}
void enable(State&, bool) {}
void watch_hooks(uc_engine*, State*) {}

} // namespace tavorun::store_path

#endif
