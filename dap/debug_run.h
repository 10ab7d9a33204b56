// The program's run in pieces, on a thread of its own, so that the session
// answers the editor while the program runs. The session hands it a piece
// (limits and where to stop) and learns of the piece's end through a
// callback; between pieces the machine, its memory and its screen are the
// session's to read and write.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "machine/pc.h"

namespace tavodap {

class DebugRun {
public:
    // `piece_ended` is called on the run's thread after each piece, once
    // the console has sent what the program wrote.
    DebugRun(std::unique_ptr<tavorun::Pc> pc, std::function<void()> piece_ended);
    // Ends the program (interrupt()) if a piece runs, then the thread.
    ~DebugRun();
    DebugRun(const DebugRun&) = delete;
    DebugRun& operator=(const DebugRun&) = delete;

    // Starts a piece; only while idle.
    void run(const tavorun::Limits& limits, tavorun::RunUntil until);
    bool idle() const;
    // Waits up to `seconds` for the piece to end; true when it did.
    bool wait_idle(double seconds);
    // The result of the last piece (while idle).
    const tavorun::RunResult& result() const { return result_; }
    // Stops the piece that runs, from any thread: exactly with the stop
    // gate, else it ends the program (Machine::pause()).
    void interrupt() { pc_->machine().pause(); }

    tavorun::Pc& pc() { return *pc_; }
    tavorun::Machine& machine() { return pc_->machine(); }

private:
    void loop();

    std::unique_ptr<tavorun::Pc> pc_;
    std::function<void()> piece_ended_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    bool pending_ = false; // a piece is asked for or runs
    bool quit_ = false;
    tavorun::Limits limits_;
    tavorun::RunUntil until_;
    tavorun::RunResult result_;
    std::thread thread_;
};

} // namespace tavodap
