/*
 * Runs jobs on a set of threads, picking them by size step, address and free memory. submit()
 * files a job under its step and address, and a thread in work() takes it out with take_next() or,
 * when it is late or its client has gone, with sweep(). The queue, its counts and stopping_ are
 * shared under mutex_, while run and refuse are called without it. In each step an address stands
 * in `turns` exactly once while it has jobs there, and not otherwise.
 */
#include "work_queue.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iterator>
#include <new>

namespace play {

namespace {

// Requests up to 64 KiB (every program a class writes), up to 1 MiB, and
// larger: each step waits behind the smaller ones.
constexpr uint64_t kStepLimits[] = {64 << 10, 1 << 20};
// One step more than there are limits, for sizes above the last one.
constexpr size_t kSteps = std::size(kStepLimits) + 1;

// The limits are inclusive: 65536 bytes give step 0, 65537 give step 1, and 2 MiB passes both
// limits and gives step 2.
size_t step_of(uint64_t size)
{
    size_t step = 0;
    while (step < std::size(kStepLimits) && size > kStepLimits[step])
        ++step;
    return step;
}

// How often waiting jobs are looked at (their clients, their time) and a
// job waiting for memory tries again.
constexpr auto kSweepInterval = std::chrono::milliseconds(50);

} // namespace

WorkQueue::WorkQueue(unsigned workers, size_t waiting_limit, MemoryBudget& budget, std::chrono::seconds longest_wait,
                     unsigned for_small)
    : budget_(budget), waiting_limit_(waiting_limit), longest_wait_(longest_wait), worker_count_(std::max(1u, workers)),
      steps_(kSteps), last_sweep_(Clock::now())
{
    // With 4 workers and 1 for small jobs, threads 0 to 3 take any step and thread 4 only the
    // first. They start at once, so all they use must be set up by now.
    for (unsigned i = 0; i < worker_count_ + for_small; ++i)
        threads_.emplace_back([this, small_only = i >= worker_count_] { work(small_only); });
}

WorkQueue::~WorkQueue() { stop(); }

WorkQueue::Submitted WorkQueue::submit(Job job)
{
    // Such a job could never get its memory and would only wait until it was refused.
    if (job.memory > budget_.limit())
        return Submitted::TooLarge;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A job that a free thread is about to take does not count as waiting.
        const size_t free_threads = worker_count_ - std::min(worker_count_, running_);
        if (stopping_ || waiting_ >= waiting_limit_ + free_threads)
            return Submitted::Full;
        Step& step = steps_[step_of(job.size)];
        std::deque<Waiting>& mine = step.jobs[job.address];
        if (mine.empty())
            step.turns.push_back(job.address);
        mine.push_back(Waiting{std::move(job), Clock::now()});
        ++waiting_;
    }
    wake_.notify_one();
    return Submitted::Queued;
}

// Must not be called from a job, as a thread cannot join itself. A later call, such as the
// destructor's, finds no threads and returns.
void WorkQueue::stop()
{
    std::vector<std::pair<Job, Refusal>> refused;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && threads_.empty())
            return;
        stopping_ = true;
        for (Step& step : steps_) {
            for (auto& [address, jobs] : step.jobs)
                for (Waiting& w : jobs)
                    refused.emplace_back(std::move(w.job), Refusal::Stopping);
            step.jobs.clear();
            step.turns.clear();
        }
        waiting_ = 0;
    }
    wake_.notify_all();
    // Called after the lock is released, since a callback that used the queue would block on
    // mutex_.
    for (auto& [job, why] : refused)
        job.refuse(why);
    for (std::thread& t : threads_)
        t.join();
    threads_.clear();
}

bool WorkQueue::stopping() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return stopping_;
}

// The first job in turn whose memory fits, taken out of the queue.
bool WorkQueue::take_next(Waiting& next, Reservation& memory, bool small_only)
{
    for (Step& step : steps_) {
        if (small_only && &step != &steps_.front())
            break;
        for (auto turn = step.turns.begin(); turn != step.turns.end(); ++turn) {
            auto mine = step.jobs.find(*turn);
            // A job whose memory does not fit keeps its place and its turn, and the next address
            // is tried. Only the front job of each address is considered, so its own jobs stay in
            // order.
            Reservation room(budget_);
            if (!room.grow_to(mine->second.front().job.memory))
                continue;
            next = std::move(mine->second.front());
            mine->second.pop_front();
            std::string address = std::move(*turn);
            step.turns.erase(turn);
            if (mine->second.empty())
                step.jobs.erase(mine);
            else
                step.turns.push_back(std::move(address));
            --waiting_;
            ++running_;
            memory = std::move(room);
            return true;
        }
    }
    return false;
}

// Takes out the waiting jobs whose clients have gone or that waited too long.
void WorkQueue::sweep(std::vector<std::pair<Job, Refusal>>& refused)
{
    const Clock::time_point now = Clock::now();
    last_sweep_ = now;
    for (Step& step : steps_) {
        for (auto mine = step.jobs.begin(); mine != step.jobs.end();) {
            std::deque<Waiting>& jobs = mine->second;
            for (auto w = jobs.begin(); w != jobs.end();) {
                // gone() is asked with mutex_ held, so it must be quick and must not call the
                // queue.
                bool gone = w->job.gone && w->job.gone();
                if (gone || now - w->since > longest_wait_) {
                    refused.emplace_back(std::move(w->job), gone ? Refusal::Abandoned : Refusal::Busy);
                    w = jobs.erase(w);
                    --waiting_;
                } else {
                    ++w;
                }
            }
            if (jobs.empty()) {
                // The turn goes before the map entry, whose key the search still needs.
                step.turns.erase(std::find(step.turns.begin(), step.turns.end(), mine->first));
                mine = step.jobs.erase(mine);
            } else {
                ++mine;
            }
        }
    }
}

void WorkQueue::work(bool small_only)
{
    for (;;) {
        Waiting next;
        Reservation memory;
        std::vector<std::pair<Job, Refusal>> refused;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            for (;;) {
                // `refused` is empty here, because a sweep that fills it leaves the loop;
                // returning drops no job unanswered.
                if (stopping_)
                    return;
                // last_sweep_ is shared, so many idle threads still make only one sweep per
                // interval.
                if (Clock::now() - last_sweep_ >= kSweepInterval)
                    sweep(refused);
                if (!refused.empty() || (waiting_ > 0 && take_next(next, memory, small_only)))
                    break;
                // The timeout matters even without a wake-up: memory may have come free, or
                // submit() may have woken a small-only thread for a larger job.
                wake_.wait_for(lock, kSweepInterval);
            }
        }
        for (auto& [job, why] : refused)
            job.refuse(why);
        // An empty `run` means that the loop ended for refusals alone and no job was taken.
        if (!next.job.run)
            continue;
        // The job answers its own failures; whatever escapes it must not
        // end the server.
        try {
            next.job.run(std::move(memory));
        } catch (const std::bad_alloc&) {
            std::fputs("tavo-play: a request ran out of memory\n", stderr);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "tavo-play: a request failed: %s\n", e.what());
        } catch (...) {
            std::fputs("tavo-play: a request failed\n", stderr);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // Reached after a caught exception too, to match the ++running_ in take_next().
        --running_;
    }
}

} // namespace play
