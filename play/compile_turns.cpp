#include "compile_turns.h"

namespace play {

void CompileTurns::enter(std::size_t size)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const auto me = waiting_.emplace(size, tickets_++).first;
    turn_.wait(lock, [&] { return !busy_ && waiting_.begin() == me; });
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
