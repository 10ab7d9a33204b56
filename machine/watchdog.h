// The time limit of a run: a thread that stops the emulation once the
// program has run for the allowed time, and goes on stopping it until the
// run is over. Time the program spends waiting for input does not count.
// The same thread stops the emulation when another thread asks for it
// (Machine::pause), since a stop asked for while the processor is between
// two starts is dropped and must be asked for again.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tavorun {

class Watchdog {
public:
    // `stop` stops the emulation (from the watchdog's thread); `seconds` <=
    // 0: no limit, and no thread.
    Watchdog(std::function<void()> stop, double seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void pause();
    void resume();
    bool fired() const { return fired_; }
    // Stops the emulation now and again until the run is over (thread-safe;
    // only with a thread, false without one).
    bool request_stop();

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRetry{1};
    void watch();

    std::function<void()> stop_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Clock::time_point deadline_;
    Clock::duration left_{};
    bool paused_ = false;
    bool quit_ = false;
    bool stop_requested_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

} // namespace tavorun
