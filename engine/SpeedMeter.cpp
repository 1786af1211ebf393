/*
 * Keeps samples at least 200 ms apart, drops the oldest while the second-oldest is 1500 ms old or
 * more, and reports bytes gained since the oldest kept sample per elapsed second.
 */
#include "engine/SpeedMeter.h"

namespace {
const int64_t kSampleEveryMs = 200;
const int64_t kWindowMs = 1500;
}  // namespace

void SpeedMeter::Sample(int64_t nowMs, int64_t bytesReceived)
{
    if (!m_samples.empty() && nowMs - m_samples.back().ms < kSampleEveryMs)
        return;
    m_samples.push_back({nowMs, bytesReceived});
    while (m_samples.size() > 2 && nowMs - m_samples[1].ms >= kWindowMs)
        m_samples.pop_front();
    const Point& oldest = m_samples.front();
    const int64_t span = nowMs - oldest.ms;
    m_speed = span > 0 ? (bytesReceived - oldest.bytes) * 1000 / span : 0;
}
