#pragma once
// Decides what a response's status and headers mean for the bytes we asked for, before its
// body touches the file.
#include <cstdint>

struct RangeRequest {
    int64_t from = 0;           // first byte asked for
    bool sentRange = true;      // false: a plain GET of the whole file
    bool probe = false;         // the task's first request, which also learns the size
    int64_t knownTotal = -1;    // size known from before (a resumed or running task), or -1
    bool conditional = false;   // sent with If-Range: our partial data is checked too
};

struct ResponseFacts {
    long status = 0;
    int64_t rangeStart = -1;    // from Content-Range, -1 without one
    int64_t rangeTotal = -1;    // -1 without one, or for "*"
    int64_t contentLength = -1;
};

enum class Verdict {
    AcceptRange,        // 206: the body holds our bytes from `from` on, and rangeTotal is the size
    AcceptWhole,        // 200: the body is the whole file from byte 0; ranges aren't honoured
    RestartFresh,       // the file changed or the old data can't be continued: begin again at 0
    RetryWithoutRange,  // 416 for the very first byte: ask for the file with a plain GET
    Refuse,             // an error status, or an answer that fits nothing we asked
};

Verdict JudgeResponse(const RangeRequest& request, const ResponseFacts& response);
