// The time limit of a run: a thread that stops the emulation once the
// program has run for the allowed time, and goes on stopping it until the
// run is over. Time the program spends waiting for input does not count.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <unicorn/unicorn.h>

namespace tavorun {

class Watchdog {
public:
    // `seconds` <= 0: no limit, and no thread.
    Watchdog(uc_engine* uc, double seconds);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    void pause();
    void resume();
    bool fired() const { return fired_; }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kRetry{1};
    void watch();

    uc_engine* uc_;
    std::mutex mutex_;
    std::condition_variable wake_;
    Clock::time_point deadline_;
    Clock::duration left_{};
    bool paused_ = false;
    bool quit_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

} // namespace tavorun
