// A bounded translation cache for Unicorn 2.0.
//
// Unicorn translates the program's code into host code kept in one buffer,
// 1 GiB by default. Code that rewrites itself is translated again after
// every change, and the stale translations keep their room, so such a
// program fills the buffer. Unicorn 2.0.1 then goes wrong: its region
// counter was never advanced past the buffer's first region, so when the
// buffer is full it hands out that region again instead of flushing. New
// code overwrites blocks that are still linked and listed, and the next
// jump between blocks, or the next store that looks for code to
// invalidate, runs into the overwritten memory (a crash in
// tb_set_jmp_target or page_collection_lock, at about 1 GiB resident).
//
// The machine (linked with the static Unicorn library) gives Unicorn a small
// buffer, watches where each new block is placed in it, and stops the
// emulation once half of it is used; the run loop then flushes the cache
// itself (UC_CTL_TB_FLUSH, which also sets the region counter right) and
// goes on where the program stopped. The buffer never fills, so memory
// stays bounded and Unicorn's own overflow path is never taken.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include <unicorn/unicorn.h>

namespace tavorun::translation_cache {

// The size of Unicorn's translation buffer; a generated program needs a
// small part of it (its whole image translates to well under 4 MiB).
constexpr size_t kBufferSize = size_t{32} << 20;

// What the wraps know of one engine's cache (see engine_wraps.h).
struct State {
    uc_engine* watched = nullptr; // the engine, once uc_open has made it
    // Unicorn's CPUState, once the translator has made a block (read by
    // another thread to stop the emulation, see remote_stop.h).
    std::atomic<void*> cpu{nullptr};
    bool sized = false;       // Unicorn was given kBufferSize
    bool layout_known = true; // blocks lie in one buffer of kBufferSize
    uintptr_t lowest = 0;     // the lowest block seen: the buffer's start
    bool due = false;         // half the buffer is used
    uint64_t flushes = 0;
};

// True when the cache must be flushed before the emulation goes on.
inline bool flush_due(const State& state) { return state.due; }
// Flushes every translation (between two uc_emu_start calls only).
void flush(State& state);

// False when the machine cannot see Unicorn's translator (not linked with
// the static Unicorn 2.0 library): the cache then keeps Unicorn's default.
inline bool bounded(const State& state) { return state.sized && state.layout_known; }

} // namespace tavorun::translation_cache
