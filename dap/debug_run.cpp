/*
 * Runs the machine on a worker thread, one piece per request. run() stores the limits and the stop
 * condition and sets pending_; loop() wakes, runs the piece with the mutex released, and clears
 * pending_ before it reports the end. mutex_ guards the request and the flags.
 */
#include "debug_run.h"

#include <chrono>

namespace tavodap {

DebugRun::DebugRun(std::unique_ptr<tavorun::Pc> pc, std::function<void()> piece_ended)
    : pc_(std::move(pc)), piece_ended_(std::move(piece_ended)), thread_([this]() { loop(); })
{
}

DebugRun::~DebugRun()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
        if (pending_)
            pc_->machine().pause();
    }
    wake_.notify_all();
    thread_.join();
}

void DebugRun::run(const tavorun::Limits& limits, tavorun::RunUntil until)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A request made while another piece is pending is dropped, not queued.
        if (pending_ || quit_)
            return;
        limits_ = limits;
        until_ = std::move(until);
        pending_ = true;
    }
    wake_.notify_all();
}

bool DebugRun::idle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return !pending_;
}

bool DebugRun::wait_idle(double seconds)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return ended_.wait_for(lock, std::chrono::duration<double>(seconds), [this]() { return !pending_; });
}

void DebugRun::loop()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this]() { return pending_ || quit_; });
        if (quit_)
            return;
        const tavorun::Limits limits = limits_;
        const tavorun::RunUntil until = until_;
        lock.unlock();
        tavorun::RunResult result = pc_->machine().run(limits, until);
        pc_->console().flush();
        lock.lock();
        result_ = std::move(result);
        pending_ = false;
        ended_.notify_all();
        if (quit_)
            return;
        // Unlocked so that the callback can call run() or idle(), which take the mutex. A piece
        // requested there needs no notification: the wait tests pending_ before it sleeps.
        lock.unlock();
        piece_ended_();
        lock.lock();
    }
}

} // namespace tavodap
