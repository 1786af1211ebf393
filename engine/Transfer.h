#pragma once
// One connection fetching one segment of a task: a libcurl easy handle with its callbacks and
// what the response said about itself.
#include <curl/curl.h>
#include <string>
#include "engine/EngineApi.h"
#include "engine/EngineSettings.h"
#include "engine/ResponseCheck.h"

class DownloadTask;

class Transfer {
public:
    // rangeEnd: last byte wanted, or -1 for "to the end of the file".
    Transfer(DownloadTask& task, int segment, const RangeRequest& request, int64_t rangeEnd,
             const std::string& url, const std::string& ifRange, const ConnectionSettings& settings,
             long bufferSize);
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    CURL* Easy() const { return m_easy; }
    DownloadTask& Task() const { return m_task; }
    static Transfer* FromEasy(CURL* easy);

    ResponseFacts Facts() const;
    std::string Validator() const;     // a strong ETag, else Last-Modified, else empty
    std::string EffectiveUrl() const;

    int segment;
    RangeRequest request;
    int number = 0;                    // 1, 2, ... in the order the task opened its connections
    // Set while the response is judged and written; read when the transfer ends.
    bool judged = false;
    Verdict verdict = Verdict::Refuse;
    bool reachedEnd = false;           // stopped on purpose at the end of its segment
    bool paused = false;               // waiting for the speed limit
    EngineFailure writeFailure = EngineFailureNone;
    const wchar_t* writeFailureWhy = L"the partial file could not be written";
    // Progress: bytes of its segment this connection delivered, and when the task last saw that
    // count grow (or the connection start, or the speed limit hold it back).
    int64_t received = 0;
    int64_t receivedWhenSeen = 0;
    int64_t progressSeenMs = 0;
    // Received bytes not yet written: small writes are slow (under Wine very slow), so they
    // are gathered. They already count in the segment's position.
    std::string pending;
    int64_t pendingAt = 0;             // file offset of pending[0]

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    void ParseHeader(const std::string& line);

    DownloadTask& m_task;
    CURL* m_easy = nullptr;
    curl_slist* m_headers = nullptr;
    int64_t m_rangeStart = -1;
    int64_t m_rangeTotal = -1;
    std::string m_etag;
    std::string m_lastModified;
};
