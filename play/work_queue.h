// The requests' work on a fixed number of threads, and the requests that
// wait for one: compilations on one queue, programs run on another. The
// threads never wait for a client (the connections are served elsewhere),
// so a crowd of slow or idle clients costs no thread.
//
// A free thread takes the smallest waiting job first (by the size of its
// request, in steps), and among those of one step the clients' addresses
// take turns: a big request or a crowd behind one address does not hold
// up the others. A job starts only when the memory it needs fits in the
// budget; until then it waits, and one that waits too long, or whose
// client has gone, is refused.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "memory_budget.h"

namespace play {

class WorkQueue {
public:
    enum class Refusal {
        Abandoned, // its client has gone
        Busy,      // it waited longer than the queue lets a job wait
        Stopping,  // the server is stopping
    };
    struct Job {
        std::string address;                  // the client's
        uint64_t size = 0;                    // of the request, in bytes
        uint64_t memory = 0;                  // what it needs while it runs
        std::function<bool()> gone;           // asked while it waits; may be empty
        std::function<void(Reservation)> run; // on a worker, with its memory
        std::function<void(Refusal)> refuse;  // when it will not run
    };
    enum class Submitted {
        Queued,
        Full,     // as many jobs wait as the queue takes
        TooLarge, // it needs more memory than the whole budget
    };

    // `for_small` more threads take only the smallest requests, so that
    // one of those never waits for large ones to finish.
    WorkQueue(unsigned workers, size_t waiting_limit, MemoryBudget& budget, std::chrono::seconds longest_wait,
              unsigned for_small = 0);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    Submitted submit(Job job);
    // Refuses the waiting jobs, lets the running ones finish and ends the
    // threads.
    void stop();
    bool stopping() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Waiting {
        Job job;
        Clock::time_point since;
    };
    // The jobs of one size step: each address's in order, and the
    // addresses in the order of their turns.
    struct Step {
        std::deque<std::string> turns;
        std::map<std::string, std::deque<Waiting>> jobs;
    };

    void work(bool small_only);
    bool take_next(Waiting& next, Reservation& memory, bool small_only);
    void sweep(std::vector<std::pair<Job, Refusal>>& refused);

    MemoryBudget& budget_;
    const size_t waiting_limit_;
    const Clock::duration longest_wait_;
    const size_t worker_count_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Step> steps_;
    size_t waiting_ = 0;
    size_t running_ = 0;
    bool stopping_ = false;
    Clock::time_point last_sweep_;
    std::vector<std::thread> threads_;
};

} // namespace play
