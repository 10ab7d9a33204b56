// What the Unicorn wraps (store_path.h, translation_cache.h,
// precise_faults.h) know of one engine, kept per engine so that runs in
// different threads of one process never share it.
//
// Unicorn calls the wrapped functions with its own internals as arguments,
// nothing that leads back to a Machine. But it calls them only from inside
// a call the machine makes into Unicorn (uc_open, uc_emu_start), on the
// thread that makes it: so that thread names the engine's state for the
// time of the call (EngineEntered), and the wrappers read it from a
// thread-local pointer. A wrapper called with no state entered does what
// Unicorn alone does.
#pragma once

#include <atomic>

#include "precise_faults.h"
#include "store_path.h"
#include "translation_cache.h"

namespace tavorun {

struct EngineWraps {
    translation_cache::State cache;
    store_path::State stores;
    precise_faults::State faults;
    std::atomic<bool> stop_wanted{false}; // see remote_stop.h
};

namespace engine_wraps_detail {
inline thread_local EngineWraps* entered = nullptr;
}

// The state of the engine this thread is working in, or null.
inline EngineWraps* entered_engine() { return engine_wraps_detail::entered; }

// While it lives, this thread works in the engine of `wraps`; the engine
// entered before (a machine that runs another inside one of its hooks) is
// entered again afterwards.
class EngineEntered {
public:
    explicit EngineEntered(EngineWraps& wraps) : previous_(engine_wraps_detail::entered)
    {
        engine_wraps_detail::entered = &wraps;
    }
    ~EngineEntered() { engine_wraps_detail::entered = previous_; }
    EngineEntered(const EngineEntered&) = delete;
    EngineEntered& operator=(const EngineEntered&) = delete;

private:
    EngineWraps* previous_;
};

} // namespace tavorun
