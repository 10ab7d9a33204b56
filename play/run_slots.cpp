/*
 * Counts running and waiting callers under one mutex: enter() takes a free turn, queues or
 * refuses, and each Granted entry needs one leave(), which wakes a waiter.
 */
#include "run_slots.h"

namespace play {

RunSlots::Entry RunSlots::enter(const std::function<bool()>& abandoned)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (running_ < running_limit_ && waiting_ == 0) {
        ++running_;
        return Entry::Granted;
    }
    if (waiting_ >= waiting_limit_)
        return Entry::Full;
    ++waiting_;
    while (running_ >= running_limit_) {
        // Woken by leave(); looks at its client now and then meanwhile.
        turn_.wait_for(lock, std::chrono::milliseconds(100));
        // The count is tested again first, so a caller whose turn has come takes it without asking
        // about its client.
        if (running_ >= running_limit_ && abandoned && abandoned()) {
            --waiting_;
            return Entry::Abandoned;
        }
    }
    --waiting_;
    ++running_;
    return Entry::Granted;
}

void RunSlots::leave()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
    }
    turn_.notify_one();
}

} // namespace play
