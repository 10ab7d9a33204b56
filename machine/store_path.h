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
#pragma once

#include <bitset>
#include <cstdint>

#include <unicorn/unicorn.h>

#include "image.h"

namespace tavorun::store_path {

constexpr int kPages = kSegmentSize / 4096;

// What the wraps know of one engine's stores (see engine_wraps.h).
struct State {
    bool shortcut_on = false;
    bool calibrated = false;
    bool layout_known = true; // translation blocks look as note_translated expects
    bool calibrating = false;
    uint64_t first_store = ~uint64_t{0};    // RAM address of the first store seen while calibrating
    uint64_t segment_ram = ~uint64_t{0};    // RAM address of segment offset 0
    uint64_t segment_linear = ~uint64_t{0}; // linear address of segment offset 0
    std::bitset<kSegmentSize> code_bytes;   // offsets that translated code was made from
    bool page_has_code[kPages] = {};        // some byte of the page is in code_bytes
    bool page_is_fast[kPages] = {};         // its stores skip the store path altogether
};

// Learns which of Unicorn's RAM addresses the segment at linear address
// `base` has, by running one store on the fresh engine (its registers set,
// its translation cache empty afterwards; the engine's state entered, see
// engine_wraps.h). Leaves the shortcut off and returns false when it cannot
// tell.
bool calibrate(State& state, uc_engine* uc, uint64_t base);

// The translator made the block `tb` for the code at linear address `pc`
// (called from the translator's wrapper; `cpu` is Unicorn's CPUState).
void note_translated(State& state, void* cpu, const void* tb, uint64_t pc);

// Turns the shortcut on or off (on only after a successful calibration;
// without the wrapped store path it stays off).
void enable(State& state, bool on);
inline bool enabled(const State& state) { return state.shortcut_on; }

} // namespace tavorun::store_path
