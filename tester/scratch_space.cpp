#include "scratch_space.h"

#include <pthread.h>
#include <signal.h>

#include <chrono>
#include <thread>

namespace tavotest {

namespace {

sigset_t ending_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaddset(&set, s);
    return set;
}

// How long a signal waits for the threads in the folder: an assembly whose
// nasm was ended returns at once.
constexpr std::chrono::seconds kLongestWait{2};

} // namespace

bool ScratchSpace::create(std::string& error)
{
    if (!folder_.create(error))
        return false;
    const sigset_t signals = ending_signals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Detached: it waits for a signal as long as the program runs.
    std::thread([this] { take_signals(); }).detach();
    return true;
}

ScratchSpace::~ScratchSpace()
{
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    folder_.remove();
}

bool ScratchSpace::enter()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_)
        return false;
    ++users_;
    return true;
}

void ScratchSpace::leave()
{
    std::lock_guard<std::mutex> lock(mutex_);
    --users_;
    idle_.notify_all();
}

void ScratchSpace::take_signals()
{
    const sigset_t signals = ending_signals();
    int number = 0;
    if (sigwait(&signals, &number) != 0)
        return;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        closing_ = true;
        tavorun::ScratchFolder::end_workers();
        idle_.wait_for(lock, kLongestWait, [this] { return users_ == 0; });
        folder_.remove(); // also puts back the signals' own actions
    }
    signal(number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, number);
    pthread_sigmask(SIG_UNBLOCK, &just_this, nullptr);
    raise(number);
}

} // namespace tavotest
