// Requests a second from one client address (--runs-per-second): each
// address has a bucket of that many turns, filled again at that rate, and
// a request that finds it empty is refused (429) instead of queueing.
#pragma once

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace play {

class RateLimit {
public:
    // `per_second` 0: no limit.
    explicit RateLimit(double per_second) : per_second_(per_second) {}
    // True when `address` may go on now (a turn is used up).
    bool allow(const std::string& address);

private:
    using Clock = std::chrono::steady_clock;
    struct Bucket {
        double turns;
        Clock::time_point filled;
    };
    void forget_full_buckets(Clock::time_point now);

    const double per_second_;
    std::mutex mutex_;
    std::map<std::string, Bucket> buckets_;
    Clock::time_point last_forgotten_ = Clock::now();
};

} // namespace play
