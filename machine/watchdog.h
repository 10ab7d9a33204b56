// The time limit of a run: the emulation is stopped once the program has
// run for the allowed time, and stopped again until the run is over. Time
// the program spends waiting for input does not count. The same watch
// stops the emulation when another thread asks for it (Machine::pause),
// since a stop asked for while the processor is between two starts is
// dropped and must be asked for again.
//
// One thread of the process watches the limits of every run (a run starts
// no thread of its own: tools that run thousands of short programs, such
// as tavo-test, would spend more time starting threads than running them).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>

namespace tavorun {

class Watchdog {
public:
    // `stop` stops the emulation (from the watching thread); `seconds` <=
    // 0: no limit, and no watch.
    Watchdog(std::function<void()> stop, double seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void pause();
    void resume();
    bool fired() const { return fired_; }
    // Stops the emulation now and again until the run is over (thread-safe;
    // only with a limit, false without one).
    bool request_stop();

private:
    friend class WatchingThread;
    using Clock = std::chrono::steady_clock;

    // Under the watching thread's lock:
    std::function<void()> stop_;
    const bool watched_;
    Clock::time_point deadline_;
    Clock::duration left_{};
    bool paused_ = false;
    bool stop_requested_ = false;
    int stopping_ = 0; // calls of stop_ going on
    std::atomic<bool> fired_{false};
};

} // namespace tavorun
