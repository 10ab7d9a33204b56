#include "watchdog.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tavorun {

// The one thread that watches every Watchdog of the process, started with
// the first. It calls no `stop` under its lock, so that a stop may take the
// machine's own locks, which are held while they ask for a stop.
class WatchingThread {
public:
    static WatchingThread& instance()
    {
        // Never destroyed: its thread waits as long as the process runs.
        static WatchingThread* watching = new WatchingThread;
        return *watching;
    }

    std::mutex mutex;

    void add(Watchdog* w)
    {
        armed_.push_back(w);
        if (w->deadline_ < sleeping_until_)
            wake_.notify_one();
    }
    void remove(Watchdog* w, std::unique_lock<std::mutex>& lock)
    {
        armed_.erase(std::find(armed_.begin(), armed_.end(), w));
        stopped_.wait(lock, [w] { return w->stopping_ == 0; });
    }
    // A watchdog's deadline or request changed.
    void changed() { wake_.notify_one(); }

private:
    using Clock = Watchdog::Clock;
    static constexpr std::chrono::milliseconds kRetry{1};

    WatchingThread()
    {
        std::thread([this] { watch(); }).detach();
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex);
        std::vector<Watchdog*> due;
        for (;;) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            due.clear();
            for (Watchdog* w : armed_) {
                if (!w->stop_requested_ && !w->paused_ && !w->fired_ && now >= w->deadline_)
                    w->fired_ = true;
                if (w->stop_requested_ || (!w->paused_ && w->fired_)) {
                    ++w->stopping_;
                    due.push_back(w);
                } else if (!w->paused_) {
                    next = std::min(next, w->deadline_);
                }
            }
            if (!due.empty()) {
                // A stop request is dropped when the processor is not running
                // (between two starts, or before the first), and a start
                // clears one that came just before it: asked again until the
                // run is over.
                lock.unlock();
                for (Watchdog* w : due)
                    w->stop_();
                lock.lock();
                for (Watchdog* w : due)
                    --w->stopping_;
                stopped_.notify_all();
                next = std::min(next, now + kRetry);
            }
            sleeping_until_ = next;
            if (next == Clock::time_point::max())
                wake_.wait(lock);
            else
                wake_.wait_until(lock, next);
        }
    }

    std::condition_variable wake_;
    std::condition_variable stopped_;
    std::vector<Watchdog*> armed_;
    Clock::time_point sleeping_until_ = Clock::time_point::max();
};

Watchdog::Watchdog(std::function<void()> stop, double seconds) : stop_(std::move(stop)), watched_(seconds > 0)
{
    if (!watched_)
        return;
    WatchingThread& watching = WatchingThread::instance();
    std::lock_guard<std::mutex> lock(watching.mutex);
    deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    watching.add(this);
}

Watchdog::~Watchdog()
{
    if (!watched_)
        return;
    WatchingThread& watching = WatchingThread::instance();
    std::unique_lock<std::mutex> lock(watching.mutex);
    watching.remove(this, lock);
}

bool Watchdog::request_stop()
{
    if (!watched_)
        return false;
    WatchingThread& watching = WatchingThread::instance();
    std::lock_guard<std::mutex> lock(watching.mutex);
    stop_requested_ = true;
    watching.changed();
    return true;
}

void Watchdog::pause()
{
    if (!watched_)
        return;
    WatchingThread& watching = WatchingThread::instance();
    std::lock_guard<std::mutex> lock(watching.mutex);
    if (paused_)
        return;
    left_ = deadline_ - Clock::now();
    paused_ = true;
}

void Watchdog::resume()
{
    if (!watched_)
        return;
    WatchingThread& watching = WatchingThread::instance();
    std::lock_guard<std::mutex> lock(watching.mutex);
    if (!paused_)
        return;
    deadline_ = Clock::now() + left_;
    paused_ = false;
    watching.changed();
}

} // namespace tavorun
