// The compiler library runs one compilation at a time (its tables are
// process-wide) and lets the others wait in no particular order. Here the
// waiting compilations go in order of size, the smallest first, so that a
// student's program does not wait behind a crowd of large ones: it waits
// for the one compilation in progress and those of about its own size.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>

namespace play {

class CompileTurns {
public:
    // Holds the compiler for a scope.
    class Turn {
    public:
        Turn(CompileTurns& turns, std::size_t size) : turns_(turns) { turns_.enter(size); }
        ~Turn() { turns_.leave(); }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        CompileTurns& turns_;
    };

private:
    void enter(std::size_t size);
    void leave();

    std::mutex mutex_;
    std::condition_variable turn_;
    bool busy_ = false;
    uint64_t tickets_ = 0;                               // ties go to the earlier
    std::set<std::pair<std::size_t, uint64_t>> waiting_; // (size step, ticket)
};

} // namespace play
