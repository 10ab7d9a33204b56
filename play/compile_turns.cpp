#include "compile_turns.h"

namespace play {

namespace {

// Sources within this much of each other take the compiler in any order:
// a strict order among them would hand it to a thread that is asleep and
// leave it idle until that thread runs again (measured: at 64 clients on
// a busy machine, a third of the compilations a second).
constexpr std::size_t kSizeStep = 4 << 10;

} // namespace

void CompileTurns::enter(std::size_t size)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto me = waiting_.emplace(size / kSizeStep, tickets_++).first;
    turn_.wait(lock, [&] { return !busy_ && waiting_.begin()->first == me->first; });
    waiting_.erase(me);
    busy_ = true;
}

void CompileTurns::leave()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        busy_ = false;
    }
    turn_.notify_all();
}

} // namespace play
