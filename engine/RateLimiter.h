#pragma once
// One budget of bytes per second shared by every connection of every task. A connection may
// overdraw it by one chunk; the debt is paid back before anyone receives again, so the average
// holds however many connections share it.
#include <cstdint>

class RateLimiter {
public:
    // bytesPerSecond <= 0 lifts the limit.
    void SetRate(int64_t bytesPerSecond, int64_t nowMs);
    bool Limited() const { return m_rate > 0; }
    int64_t Rate() const { return m_rate; }

    void Refill(int64_t nowMs);
    bool MayReceive() const { return m_rate <= 0 || m_budget > 0; }
    void Consume(int64_t bytes);
    // How long until MayReceive turns true again (0 when it is true).
    int64_t MillisecondsUntilBudget() const;

private:
    int64_t m_rate = 0;
    double m_budget = 0;
    int64_t m_lastRefillMs = 0;
};
