/*
 * A token bucket: Refill adds rate × elapsed time, capped at 100 ms worth; Consume subtracts and
 * may go negative; MillisecondsUntilBudget gives the wait. A rate of 0 turns limiting off.
 */
#include "engine/RateLimiter.h"
#include <algorithm>

namespace {
// The most that an idle spell may bank: a longer one would let a burst through afterwards.
const int64_t kBankMs = 100;
}  // namespace

void RateLimiter::SetRate(int64_t bytesPerSecond, int64_t nowMs)
{
    m_rate = bytesPerSecond > 0 ? bytesPerSecond : 0;
    m_budget = 0;
    m_lastRefillMs = nowMs;
}

void RateLimiter::Refill(int64_t nowMs)
{
    if (m_rate <= 0)
        return;
    const int64_t elapsed = nowMs - m_lastRefillMs;
    if (elapsed <= 0)
        return;
    m_lastRefillMs = nowMs;
    // At 1,000,000 B/s the budget grows 1,000 bytes per ms, up to a cap of 100,000 bytes.
    m_budget = std::min(m_budget + static_cast<double>(m_rate) * elapsed / 1000.0,
                        static_cast<double>(m_rate) * kBankMs / 1000.0);
}

void RateLimiter::Consume(int64_t bytes)
{
    if (m_rate > 0)
        m_budget -= static_cast<double>(bytes);
}

int64_t RateLimiter::MillisecondsUntilBudget() const
{
    if (MayReceive())
        return 0;
    // With a budget of -5,000 at 1,000,000 B/s this gives 5 + 1 = 6 ms; the + 1 makes up for the
    // truncation.
    return static_cast<int64_t>(-m_budget * 1000.0 / static_cast<double>(m_rate)) + 1;
}
