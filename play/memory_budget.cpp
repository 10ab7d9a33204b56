/*
 * Counts the bytes taken from a fixed limit under a mutex, while each Reservation passes only the
 * difference between its old and new size to the budget.
 */
#include "memory_budget.h"

#include <malloc.h>

#include <utility>

namespace play {

bool MemoryBudget::take(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Since taken_ never exceeds limit_, the subtraction cannot wrap, as taken_ + bytes could.
    // With a limit of 100 and 70 taken, 30 fits and 31 does not.
    if (bytes > limit_ - taken_)
        return false;
    taken_ += bytes;
    return true;
}

void MemoryBudget::give(uint64_t bytes)
{
    std::lock_guard<std::mutex> lock(mutex_);
    taken_ -= std::min(bytes, taken_);
}

uint64_t MemoryBudget::taken() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return taken_;
}

Reservation& Reservation::operator=(Reservation&& other) noexcept
{
    if (this != &other) {
        // Goes first, while budget_ still points to the budget these bytes came from.
        release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

bool Reservation::grow_to(uint64_t bytes)
{
    if (bytes <= bytes_)
        return true;
    if (budget_ == nullptr || !budget_->take(bytes - bytes_))
        return false;
    bytes_ = bytes;
    return true;
}

void Reservation::shrink_to(uint64_t bytes)
{
    if (bytes >= bytes_ || budget_ == nullptr)
        return;
    budget_->give(bytes_ - bytes);
    bytes_ = bytes;
}

void return_free_memory()
{
    // The sanitizers bring an allocator of their own.
#ifndef __SANITIZE_ADDRESS__
    malloc_trim(0);
#endif
}

} // namespace play
