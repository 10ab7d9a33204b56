// At most N programs assembled and run at once, and at most Q requests
// waiting for a turn; a request beyond that is turned away at once (the
// server answers 503 with Retry-After) instead of piling up.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace play {

class RunSlots {
public:
    RunSlots(size_t running, size_t waiting) : running_limit_(running), waiting_limit_(waiting) {}

    enum class Entry { Granted, Full, Abandoned };

    // Waits for a turn. Full: the queue is full. Abandoned: `abandoned`
    // said so while waiting. Granted: call leave() when done.
    Entry enter(const std::function<bool()>& abandoned);
    void leave();

private:
    std::mutex mutex_;
    std::condition_variable turn_;
    size_t running_ = 0;
    size_t waiting_ = 0;
    const size_t running_limit_;
    const size_t waiting_limit_;
};

// Holds a granted turn for a scope.
class RunTurn {
public:
    RunTurn(RunSlots& slots, const std::function<bool()>& abandoned) : slots_(slots), entry_(slots.enter(abandoned)) {}
    ~RunTurn()
    {
        if (entry_ == RunSlots::Entry::Granted)
            slots_.leave();
    }
    RunTurn(const RunTurn&) = delete;
    RunTurn& operator=(const RunTurn&) = delete;
    RunSlots::Entry entry() const { return entry_; }

private:
    RunSlots& slots_;
    RunSlots::Entry entry_;
};

} // namespace play
