// The private folder in which tavo-test assembles the programs (mkdtemp,
// mode 0700, below $TMPDIR or /tmp), each under a name of its own, several
// at once. It goes when tavo-test ends, and also when SIGINT, SIGTERM,
// SIGHUP or SIGQUIT ends it: a thread of its own takes those signals, ends
// the assemblers that run, removes the folder once no thread is using it
// and ends the program with the signal.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>

#include "runner/scratch_folder.h"

namespace tavotest {

class ScratchSpace {
public:
    ScratchSpace() = default;
    ~ScratchSpace();
    ScratchSpace(const ScratchSpace&) = delete;
    ScratchSpace& operator=(const ScratchSpace&) = delete;

    // Makes the folder and starts taking the signals. Called before any
    // other thread starts, so that every thread leaves them to that one.
    bool create(std::string& error);
    const std::string& path() const { return folder_.path(); }

    // A thread uses the folder between enter() and leave(); enter() is
    // false once a signal is removing it.
    bool enter();
    void leave();

private:
    void take_signals();

    tavorun::ScratchFolder folder_;
    std::mutex mutex_;
    std::condition_variable idle_;
    int users_ = 0;
    bool closing_ = false;
};

} // namespace tavotest
