#pragma once
// How a file is cut into byte ranges that separate connections fetch at the same time.
#include <cstdint>
#include <vector>

struct Segment {
    int64_t start = 0;
    int64_t end = -1;     // exclusive; -1 while the file's size is unknown
    int64_t pos = 0;      // next byte to write; start <= pos <= end
    bool busy = false;    // a connection is fetching it
    int failures = 0;     // connections on it that broke off, in a row without a byte between

    bool Finished() const { return end >= 0 && pos >= end; }
    int64_t Remaining() const { return end < 0 ? INT64_MAX : end - pos; }
};

// A handful of connections, fewer for small files: each one costs a request (and a handshake).
int ConnectionsForSize(int64_t total);

// How many pieces a file of `total` bytes is cut into at its first answer: at least one per
// connection, and no piece above a few megabytes (up to a bound, so the resume record stays
// small). The connections take the pieces in file order, so the written bytes grow from the
// front and can be digested while the download runs.
int PiecesForSize(int64_t total);

// Cuts the unfetched rest of segments[index] into `pieces` parts; the first part stays in place
// (its connection keeps running), the others are appended, not busy.
void SplitSegment(std::vector<Segment>& segments, size_t index, int pieces);

// Gives half of the largest busy remainder to a new idle segment, so a connection that has
// finished early can help the slowest one (or one that hangs). Returns the new segment's index,
// or -1 when no remainder is worth a new request.
int StealHalf(std::vector<Segment>& segments);

// The first segment that needs a connection and has failed fewer than mostFailures times in a
// row, or -1.
int FirstIdleSegment(const std::vector<Segment>& segments, int mostFailures);

int64_t BytesDone(const std::vector<Segment>& segments);
bool AllFinished(const std::vector<Segment>& segments);

// True when the segments, in any order, tile [0, total) exactly with their positions inside.
bool SegmentsTile(std::vector<Segment> segments, int64_t total);
