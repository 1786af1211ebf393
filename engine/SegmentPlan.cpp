#include "engine/SegmentPlan.h"
#include <algorithm>

namespace {
const int64_t kBytesPerConnection = 2 * 1024 * 1024;
const int kMostConnections = 5;
// A piece takes a throttled connection a second or two: the connections then end close together,
// and one freed early soon finds a whole piece to take instead of halves of the others'.
const int64_t kLargestPiece = 8 * 1024 * 1024;
const int kMostPieces = 256;
// Below this a stolen half would cost more in a new request than it saves. Small all the same:
// the remainder may sit with a connection that hangs, and the end of the file waits for it.
const int64_t kSmallestSteal = 128 * 1024;
}  // namespace

int ConnectionsForSize(int64_t total)
{
    if (total <= 0)
        return 1;
    return static_cast<int>(std::clamp<int64_t>(total / kBytesPerConnection, 1, kMostConnections));
}

int PiecesForSize(int64_t total)
{
    const int64_t bySize = total > 0 ? (total + kLargestPiece - 1) / kLargestPiece : 1;
    return static_cast<int>(std::clamp<int64_t>(bySize, ConnectionsForSize(total), kMostPieces));
}

void SplitSegment(std::vector<Segment>& segments, size_t index, int pieces)
{
    Segment& segment = segments[index];
    if (pieces < 2 || segment.end < 0)
        return;
    const int64_t rest = segment.end - segment.pos;
    const int64_t share = rest / pieces;
    if (share <= 0)
        return;
    const int64_t end = segment.end;
    int64_t cut = segment.pos + share;
    segment.end = cut;
    for (int piece = 1; piece < pieces; ++piece) {
        Segment part;
        part.start = cut;
        part.pos = cut;
        part.end = piece + 1 == pieces ? end : cut + share;
        segments.push_back(part);
        cut = part.end;
    }
}

int StealHalf(std::vector<Segment>& segments)
{
    int largest = -1;
    for (size_t i = 0; i < segments.size(); ++i) {
        const Segment& segment = segments[i];
        if (!segment.busy || segment.end < 0)
            continue;
        if (largest < 0 || segment.Remaining() > segments[largest].Remaining())
            largest = static_cast<int>(i);
    }
    if (largest < 0 || segments[largest].Remaining() < kSmallestSteal)
        return -1;
    Segment half;
    half.end = segments[largest].end;
    half.start = half.pos = segments[largest].pos + segments[largest].Remaining() / 2;
    segments[largest].end = half.start;
    segments.push_back(half);
    return static_cast<int>(segments.size() - 1);
}

int FirstIdleSegment(const std::vector<Segment>& segments, int mostFailures)
{
    for (size_t i = 0; i < segments.size(); ++i)
        if (!segments[i].busy && !segments[i].Finished() && segments[i].failures < mostFailures)
            return static_cast<int>(i);
    return -1;
}

int64_t BytesDone(const std::vector<Segment>& segments)
{
    int64_t done = 0;
    for (const Segment& segment : segments)
        done += segment.pos - segment.start;
    return done;
}

bool AllFinished(const std::vector<Segment>& segments)
{
    return std::all_of(segments.begin(), segments.end(), [](const Segment& s) { return s.Finished(); });
}

bool SegmentsTile(std::vector<Segment> segments, int64_t total)
{
    if (segments.empty() || total < 0)
        return false;
    std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.start < b.start; });
    int64_t expected = 0;
    for (const Segment& segment : segments) {
        if (segment.start != expected || segment.end < segment.start || segment.pos < segment.start ||
            segment.pos > segment.end)
            return false;
        expected = segment.end;
    }
    return expected == total;
}
