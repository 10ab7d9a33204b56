#include "watchdog.h"

#include <utility>

namespace tavorun {

Watchdog::Watchdog(std::function<void()> stop, double seconds) : stop_(std::move(stop))
{
    if (seconds <= 0)
        return;
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    thread_ = std::thread([this] { watch(); });
}

bool Watchdog::request_stop()
{
    if (!thread_.joinable())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_requested_ = true;
    }
    wake_.notify_one();
    return true;
}

Watchdog::~Watchdog()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void Watchdog::pause()
{
    if (!thread_.joinable())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (paused_)
        return;
    left_ = deadline_ - Clock::now();
    paused_ = true;
    wake_.notify_one();
}

void Watchdog::resume()
{
    if (!thread_.joinable())
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    if (!paused_)
        return;
    deadline_ = Clock::now() + left_;
    paused_ = false;
    wake_.notify_one();
}

void Watchdog::watch()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!quit_) {
        if (stop_requested_) {
            // A stop request is dropped when the processor is not running
            // (between two starts, or before the first), and a start clears
            // one that came just before it: ask again until the run is over.
            stop_();
            wake_.wait_for(lock, kRetry);
        } else if (paused_) {
            wake_.wait(lock);
        } else if (fired_ || Clock::now() >= deadline_) {
            fired_ = true;
            stop_();
            wake_.wait_for(lock, kRetry);
        } else {
            wake_.wait_until(lock, deadline_);
        }
    }
}

} // namespace tavorun
