#include "engine/ResponseCheck.h"

Verdict JudgeResponse(const RangeRequest& request, const ResponseFacts& response)
{
    if (response.status == 206) {
        if (!request.sentRange || response.rangeStart != request.from || response.rangeTotal < 0)
            return Verdict::Refuse;
        if (request.knownTotal >= 0 && response.rangeTotal != request.knownTotal)
            return request.probe ? Verdict::RestartFresh : Verdict::Refuse;
        return Verdict::AcceptRange;
    }
    if (response.status == 200) {
        // The whole file again: only the probe may start over with it; a second connection
        // that gets it would write byte 0 into the middle of the file. After If-Range it means
        // our data is outdated, not that ranges are unsupported: start over, still in segments.
        if (!request.probe)
            return Verdict::Refuse;
        return request.conditional ? Verdict::RestartFresh : Verdict::AcceptWhole;
    }
    if (response.status == 416 && request.probe && request.sentRange)
        return request.from == 0 ? Verdict::RetryWithoutRange : Verdict::RestartFresh;
    return Verdict::Refuse;
}
