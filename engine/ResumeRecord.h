#pragma once
// What a partial download needs to continue later, even in another process: kept in a small
// text file beside the partial data and rewritten while the download runs.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>
#include "engine/SegmentPlan.h"

struct ResumeRecord {
    int64_t total = -1;
    std::string url;         // the link the data came from
    std::string validator;   // the server's ETag or Last-Modified, when it gave one
    std::vector<Segment> segments;
};

// Replaces the file as a whole (written beside it, then renamed), so a crash mid-write leaves
// the old record or the new one, never a mix.
bool SaveResumeRecord(const std::wstring& path, const ResumeRecord& record);

// Fails for a missing, foreign or damaged record, and for one that claims more data than the
// partial file holds.
bool LoadResumeRecord(const std::wstring& path, int64_t dataFileSize, ResumeRecord& record);
