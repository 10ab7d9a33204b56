// A faster path for the program's memory stores inside Unicorn 2.0.
//
// Unicorn 2.0 keeps no record of which guest pages are clean, so every
// store leaves the inline path of the emulated TLB and asks the translator
// whether it overwrote translated code. Each such question allocates and
// frees a page collection and walks the page tables: about 200 ns a store
// (four times that for a misaligned dword, which is split into bytes), so
// stack code, where every value is a dword push, runs at a tenth of the
// speed of register code or less.
//
// The machine is linked with the static Unicorn library and wraps (ld --wrap)
// the three functions of that question; the wrapper of the translator
// (translation_cache.cpp) reports every block it makes. A map keeps the
// segment bytes that translated code was made from. A store that touches none of them cannot have overwritten
// code and skips the question. Once a whole 4 KiB page holds no code, its
// TLB entry is marked clean, as QEMU does where dirty tracking works, and
// the stores to it that follow take the translated code's inline path. A
// page that gets code later is checked again (the TLB is flushed), and a
// store to a byte of code asks the question as before, so code that
// rewrites itself still runs its new instructions.
//
// A student's program is smaller than 4 KiB, so its variables share the
// page of its code, and that page can never be marked clean: every store to
// a variable would still leave the inline path for Unicorn's store helper,
// which looks up the memory region, walks the hook lists and asks the
// question (half the time of a loop over variables). So the wrappers of the
// store helpers (precise_faults.cpp) write a store that touches no byte of
// code into the segment's memory themselves (store_directly), which the
// machine owns and maps into the engine; a store to a byte of code still
// goes to Unicorn, which drops the code translated from it. While the
// engine has a hook on memory writes (a debugger's, a tracer's), which only
// Unicorn's helper calls, every store of that engine goes to Unicorn: the
// machine wraps uc_hook_add and uc_hook_del to know (watch_hooks).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#include <unicorn/unicorn.h>

#include "image.h"

namespace tavorun::store_path {

constexpr int kPages = kSegmentSize / 4096;

// The segment offsets that translated code was made from, a bit each.
class CodeBytes {
public:
    void mark(uint32_t offset) { words_[offset / 64] |= uint64_t{1} << (offset % 64); }
    bool marked(uint32_t offset) const { return (words_[offset / 64] >> (offset % 64)) & 1; }
    // Any of the `size` (1 to 8) bytes from `offset` on, all within the segment.
    bool any(uint32_t offset, uint32_t size) const
    {
        const uint32_t bit = offset % 64;
        const uint64_t mask = (uint64_t{2} << (size - 1)) - 1;
        if (words_[offset / 64] & (mask << bit))
            return true;
        return bit + size > 64 && (words_[offset / 64 + 1] & (mask >> (64 - bit)));
    }
    void clear() { words_.fill(0); }

private:
    std::array<uint64_t, kSegmentSize / 64> words_{};
};

// What the wraps know of one engine's stores (see engine_wraps.h).
struct State {
    bool shortcut_on = false;
    bool calibrated = false;
    bool layout_known = true; // translation blocks look as note_translated expects
    bool calibrating = false;
    uint64_t first_store = ~uint64_t{0};    // RAM address of the first store seen while calibrating
    uint64_t segment_ram = ~uint64_t{0};    // RAM address of segment offset 0
    uint64_t segment_linear = ~uint64_t{0}; // linear address of segment offset 0
    CodeBytes code_bytes;
    bool page_has_code[kPages] = {}; // some byte of the page is in code_bytes
    bool page_is_fast[kPages] = {};  // its stores skip the store path altogether
    uint8_t* memory = nullptr;       // the segment's bytes, as the engine maps them (null: not known)
    // The engine's hooks on memory writes (see watch_hooks): the handles
    // kept under the wraps' own lock, their number read by the store path.
    std::vector<uc_hook> write_hooks;
    std::atomic<uint32_t> write_hook_count{0};
};

// For the wrapper of a store helper: writes `value` to linear address
// `linear` and returns true when the store touches no byte of code in a page
// that holds code (the stores to pages without code take the translated
// code's inline path once Unicorn's helper has seen the first of them).
template <typename Value> inline bool store_directly(const State& state, uint64_t linear, Value value)
{
    const uint64_t offset = linear - state.segment_linear;
    if (!state.shortcut_on || state.memory == nullptr || offset > kSegmentSize - sizeof(Value) ||
        !state.page_has_code[offset / 4096] || state.code_bytes.any(static_cast<uint32_t>(offset), sizeof(Value)) ||
        state.write_hook_count.load(std::memory_order_relaxed) != 0)
        return false;
    std::memcpy(state.memory + offset, &value, sizeof(Value));
    return true;
}

// Learns which of Unicorn's RAM addresses the segment at linear address
// `base` has, by running one store on the fresh engine (its registers set,
// its translation cache empty afterwards; the engine's state entered, see
// engine_wraps.h). Leaves the shortcut off and returns false when it cannot
// tell.
bool calibrate(State& state, uc_engine* uc, uint64_t base);

// The translator made the block `tb` for the code at linear address `pc`
// (called from the translator's wrapper; `cpu` is Unicorn's CPUState).
void note_translated(State& state, void* cpu, const void* tb, uint64_t pc);

// The segment's memory (kSegmentSize bytes), mapped at the linear address
// given to calibrate().
inline void map_memory(State& state, uint8_t* memory) { state.memory = memory; }

// From uc_open to uc_close of engine `uc`: the hooks on memory writes
// added to it are counted in `state` (null: the engine is closed).
void watch_hooks(uc_engine* uc, State* state);

// Turns the shortcut on or off (on only after a successful calibration;
// without the wrapped store path it stays off).
void enable(State& state, bool on);
inline bool enabled(const State& state) { return state.shortcut_on; }

} // namespace tavorun::store_path
