#include "store_path.h"

#include <bitset>
#include <cstring>

#include "image.h"
#include "translation_cache.h"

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

constexpr uint64_t kUnknown = ~uint64_t{0};

bool shortcut_on = false;
bool calibrated = false;
bool layout_known = true; // translation blocks look as note_translated expects
bool calibrating = false;
uint64_t first_store = kUnknown;               // RAM address of the first store seen while calibrating
uint64_t segment_ram = kUnknown;               // RAM address of segment offset 0
uint64_t segment_linear = kUnknown;            // linear address of segment offset 0
std::bitset<tavorun::kSegmentSize> code_bytes; // offsets that translated code was made from
constexpr int kPages = tavorun::kSegmentSize / 4096;
bool page_has_code[kPages]; // some byte of the page is in code_bytes
bool page_is_fast[kPages];  // its stores skip the store path altogether

// Handed to cputlb.c instead of a page collection when a store needs no
// question; only the wrappers below ever see it.
char no_question;

bool may_hold_code(uint64_t start, uint64_t end)
{
    if (start < segment_ram || end > segment_ram + tavorun::kSegmentSize || end < start)
        return true;
    for (uint64_t a = start; a < end; ++a)
        if (code_bytes[a - segment_ram])
            return true;
    return false;
}

} // namespace

namespace tavorun::store_path {

// TranslationBlock of QEMU 5.0 for a 64-bit target_ulong: pc at offset 0,
// cs_base at 8, flags at 16, size (uint16_t) at 20.
void note_translated(void* the_cpu, const void* tb, uint64_t pc)
{
    if (segment_linear == kUnknown)
        return;
    uint64_t tb_pc = 0;
    uint16_t size = 0;
    std::memcpy(&tb_pc, tb, sizeof tb_pc);
    std::memcpy(&size, static_cast<const char*>(tb) + 20, sizeof size);
    if (tb_pc != pc || size == 0 || size > 2 * 4096) {
        // Not the layout we know: from now on every store asks its question.
        shortcut_on = false;
        layout_known = false;
        for (bool& fast : page_is_fast)
            fast = false;
        tlb_flush_x86_64(the_cpu);
        return;
    }
    bool flush = false;
    for (uint64_t a = pc; a < pc + size; ++a) {
        if (a < segment_linear || a >= segment_linear + tavorun::kSegmentSize)
            continue;
        uint64_t offset = a - segment_linear;
        code_bytes[offset] = true;
        size_t page = offset / 4096;
        page_has_code[page] = true;
        if (page_is_fast[page]) {
            page_is_fast[page] = false;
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
void skip_question(uint64_t start)
{
    uint64_t offset = start - segment_ram;
    size_t page = offset / 4096;
    void* the_cpu = tavorun::translation_cache::cpu();
    if (the_cpu == nullptr || page_has_code[page] || page_is_fast[page])
        return;
    page_is_fast[page] = true;
    tlb_set_dirty_x86_64(the_cpu, segment_linear + offset);
}

} // namespace

extern "C" {

void* __wrap_page_collection_lock_x86_64(void* uc, uint64_t start, uint64_t end)
{
    if (calibrating && first_store == kUnknown)
        first_store = start;
    if (shortcut_on && !may_hold_code(start, end)) {
        skip_question(start);
        return &no_question;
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

} // extern "C"

namespace tavorun::store_path {

bool calibrate(uc_engine* uc, uint64_t base)
{
    // MOV [00FEh],AL then HLT, at offset 0 of the segment.
    const uint8_t probe[] = {0xA2, 0xFE, 0x00, 0xF4};
    const uint8_t zeros[sizeof probe] = {};
    segment_linear = base;
    first_store = kUnknown;
    calibrating = true;
    bool ran =
        uc_mem_write(uc, base, probe, sizeof probe) == UC_ERR_OK && uc_emu_start(uc, base, base + 3, 0, 0) == UC_ERR_OK;
    calibrating = false;
    uc_mem_write(uc, base, zeros, sizeof zeros);
    uc_ctl_remove_cache(uc, base, base + sizeof probe); // forget the probe's translated code
    code_bytes.reset();
    for (int page = 0; page < kPages; ++page)
        page_has_code[page] = page_is_fast[page] = false;
    calibrated = layout_known && ran && first_store != kUnknown && first_store >= 0xFE;
    if (calibrated)
        segment_ram = first_store - 0xFE;
    shortcut_on = false;
    return calibrated;
}

void enable(bool on) { shortcut_on = on && calibrated && layout_known; }
bool enabled() { return shortcut_on; }

} // namespace tavorun::store_path

#else // linked without the wrapped store path

namespace tavorun::store_path {

bool calibrate(uc_engine*, uint64_t) { return false; }
void note_translated(void*, const void*, uint64_t) {}
void enable(bool) {}
bool enabled() { return false; }

} // namespace tavorun::store_path

#endif
