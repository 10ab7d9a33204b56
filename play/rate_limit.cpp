#include "rate_limit.h"

#include <algorithm>

namespace play {

bool RateLimit::allow(const std::string& address)
{
    if (per_second_ <= 0)
        return true;
    std::lock_guard<std::mutex> lock(mutex_);
    const Clock::time_point now = Clock::now();
    forget_full_buckets(now);
    auto [it, made] = buckets_.try_emplace(address, Bucket{per_second_, now});
    Bucket& b = it->second;
    const double seconds = std::chrono::duration<double>(now - b.filled).count();
    b.turns = std::min(per_second_, b.turns + seconds * per_second_);
    b.filled = now;
    if (b.turns < 1)
        return false;
    b.turns -= 1;
    return true;
}

// A bucket that has filled up again is the same as none: the addresses of
// the past do not pile up.
void RateLimit::forget_full_buckets(Clock::time_point now)
{
    if (now - last_forgotten_ < std::chrono::seconds(10))
        return;
    last_forgotten_ = now;
    for (auto it = buckets_.begin(); it != buckets_.end();) {
        const double seconds = std::chrono::duration<double>(now - it->second.filled).count();
        if (it->second.turns + seconds * per_second_ >= per_second_)
            it = buckets_.erase(it);
        else
            ++it;
    }
}

} // namespace play
