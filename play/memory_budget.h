// The memory that requests may hold at once (--max-memory): request bodies
// as they arrive, the work of compiling and running, and answers until
// they are sent. A request that would pass it waits for room or is turned
// away with 503, so that no request can make the server run out of memory.
#pragma once

#include <cstdint>
#include <mutex>

namespace play {

class MemoryBudget {
public:
    explicit MemoryBudget(uint64_t limit) : limit_(limit) {}
    // Takes `bytes` when they fit; false (nothing taken) when they do not.
    bool take(uint64_t bytes);
    void give(uint64_t bytes);
    uint64_t limit() const { return limit_; }
    uint64_t taken() const;

private:
    mutable std::mutex mutex_;
    const uint64_t limit_;
    uint64_t taken_ = 0;
};

// A share of the budget, given back when it goes (move-only).
class Reservation {
public:
    Reservation() = default;
    explicit Reservation(MemoryBudget& budget) : budget_(&budget) {}
    Reservation(Reservation&& other) noexcept { *this = std::move(other); }
    Reservation& operator=(Reservation&& other) noexcept;
    Reservation(const Reservation&) = delete;
    Reservation& operator=(const Reservation&) = delete;
    ~Reservation() { release(); }

    // Holds at least `bytes` from now on; false when the budget has no room
    // (what was held before stays held).
    bool grow_to(uint64_t bytes);
    // Holds at most `bytes`, giving the rest back.
    void shrink_to(uint64_t bytes);
    void release() { shrink_to(0); }
    uint64_t bytes() const { return bytes_; }
    MemoryBudget* budget() const { return budget_; }

private:
    MemoryBudget* budget_ = nullptr;
    uint64_t bytes_ = 0;
};

// Hands memory freed by a large request back to the system (the allocator
// keeps it otherwise, thread by thread).
void return_free_memory();

} // namespace play
