#pragma once
// Bytes per second over the last second or so, from samples of a running byte count. A
// connection that stalls reads 0 within that time.
#include <cstdint>
#include <deque>

class SpeedMeter {
public:
    void Sample(int64_t nowMs, int64_t bytesReceived);
    int64_t BytesPerSecond() const { return m_speed; }
    void Reset() { m_samples.clear(); m_speed = 0; }

private:
    struct Point {
        int64_t ms;
        int64_t bytes;
    };
    std::deque<Point> m_samples;
    int64_t m_speed = 0;
};
