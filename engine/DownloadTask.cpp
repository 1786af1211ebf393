#include "engine/DownloadTask.h"
#include <algorithm>
#include <cwchar>
#include "engine/CurlOptions.h"
#include "engine/Engine.h"
#include "engine/ResumeRecord.h"
#include "engine/TaskEvents.h"

namespace {
// Connections on one range that break off in a row, without a byte received in between, before
// that range is given up; the link fails once no connection is left with a range to fetch.
const int kFailuresBeforeGivingUp = 3;
// Without ranges every break starts the whole file again; a server that always breaks off
// early (one that announces more than it sends) would have us start over for ever.
const int kMostWholeFileRestarts = 3;
const int64_t kRetryDelayMs = 1000;
const int64_t kRecordEveryMs = 1000;
// A changed file found twice while starting over means the server can't be relied upon.
const int kMostRestarts = 2;
const int kMostConnections = 5;
const size_t kWriteChunk = 1024 * 1024;
const long kProbeReceiveBuffer = 4 * 1024 * 1024;
const long kReceiveBuffer = 2 * 1024 * 1024;
// The first connection alone is watched for this long before more are opened. One that brings
// this much by itself (only a near server does: this machine, the local network) gets no help:
// one thread receives every connection anyway, so more of them would only cost requests and TLS
// handshakes, and the one connection's bytes arrive in file order, ready to be digested. A
// throttled or distant server brings a fraction of it, and helpers multiply that.
const int64_t kSplitWindowMs = 50;
const int64_t kOneConnectionIsEnough = 200 * 1024 * 1024;
// Help that comes late pays only for a rest that the one connection would still need this long
// for: each helper costs a request and a handshake.
const int64_t kRestWorthHelpMs = 1000;

template <size_t N>
std::wstring FieldText(const wchar_t (&field)[N])
{
    const size_t length = wcsnlen(field, N);
    return length < N ? std::wstring(field, length) : std::wstring();
}

bool IsTlsFailure(CURLcode result)
{
    switch (result) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return true;
    default:
        return false;
    }
}

bool StartsWithNoCase(const std::wstring& text, const wchar_t* prefix)
{
    const size_t length = wcslen(prefix);
    return text.size() > length && _wcsnicmp(text.c_str(), prefix, length) == 0;
}

std::wstring Number(int64_t value)
{
    return std::to_wstring(value);
}

// libcurl's words for a result: general ones, never the address (its error buffer has that).
std::wstring TransferErrorText(CURLcode result)
{
    const char* text = curl_easy_strerror(result);
    return std::wstring(text, text + strlen(text));
}

const wchar_t* FailureName(EngineFailure failure)
{
    switch (failure) {
    case EngineFailureDiskFull: return L"disk full or file too large for the file system";
    case EngineFailureBadTask: return L"unusable task";
    case EngineFailureConnection: return L"connection failed";
    case EngineFailureHttpStatus: return L"refused by the server";
    case EngineFailureCertificate: return L"certificate refused";
    case EngineFailureFileAccess: return L"file access failed";
    default: return L"failed";
    }
}

std::wstring EveryRangeBrokeOff()
{
    return L"every range still missing broke off " + Number(kFailuresBeforeGivingUp) + L" times in a row";
}

std::wstring ConnectionName(const Transfer& transfer)
{
    return L"connection " + Number(transfer.number);
}
}  // namespace

TaskRequest ReadTaskRequest(const EngineTaskParam& param)
{
    TaskRequest request;
    request.url = FieldText(param.szTaskUrl);
    request.folder = FieldText(param.szSavePath);
    request.fileName = FieldText(param.szFilename);
    request.plainRedirectAllowed = param.nPlainRedirectAllowed != 0;
    // "C:\downloads\" and "C:\downloads" name the same folder.
    while (request.folder.size() > 3 && (request.folder.back() == L'\\' || request.folder.back() == L'/'))
        request.folder.pop_back();
    return request;
}

void FillTaskInfo(const TaskSnapshot& snapshot, EngineTaskInfo& info)
{
    ZeroMemory(&info, sizeof(info));
    info.stat = snapshot.state;
    info.failCode = snapshot.failure;
    info.nHttpStatus = snapshot.httpStatus;
    info.nTotalSize = snapshot.total;
    info.nTotalDownload = snapshot.done;
    info.fPercent = snapshot.total > 0 ? static_cast<float>(static_cast<double>(snapshot.done) / snapshot.total)
                                       : (snapshot.state == EngineStateComplete ? 1.0f : 0.0f);
    info.nSpeed = static_cast<INT32>(std::min<int64_t>(snapshot.speed, INT32_MAX));
    info.nConnections = snapshot.connections;
    wcsncpy(info.szFilename, snapshot.fileName.c_str(), 259);
}

DownloadTask::DownloadTask(const TaskRequest& request, CURLM* multi, RateLimiter& limiter, FileWriter& writer,
                           const EngineSettings& settings)
    : m_request(request), m_multi(multi), m_limiter(limiter), m_writer(writer), m_settings(settings)
{
    if (!m_request.folder.empty() && !m_request.fileName.empty())
        m_finalPath = m_request.folder + L"\\" + m_request.fileName;
}

DownloadTask::~DownloadTask()
{
    Stop();
}

const wchar_t* DownloadTask::RequestProblem() const
{
    if (!StartsWithNoCase(m_request.url, L"http://") && !StartsWithNoCase(m_request.url, L"https://"))
        return L"the link is not an http or https link";
    // The name stays inside the folder: no separators, drives or parent references.
    const std::wstring& name = m_request.fileName;
    if (name.empty() || name == L"." || name == L".." || name.find_first_of(L"\\/:") != std::wstring::npos)
        return L"the file name is empty or leaves the save folder";
    const DWORD attributes = ::GetFileAttributesW(m_request.folder.c_str());
    if (m_request.folder.empty() || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return L"the save folder does not exist";
    return nullptr;
}

void DownloadTask::Start(int64_t nowMs)
{
    if (m_phase == Phase::Probing || m_phase == Phase::Running || m_phase == Phase::Complete)
        return;
    m_failure = EngineFailureNone;
    m_httpStatus = 0;
    if (const wchar_t* problem = RequestProblem()) {
        Fail(EngineFailureBadTask, problem);
        return;
    }
    const EngineFailure opened = m_file.Open(PartialDataPath(m_finalPath));
    if (opened != EngineFailureNone) {
        const DWORD error = ::GetLastError();
        Fail(opened, L"the partial file could not be opened", 0, error);
        return;
    }
    m_holdsPartialFile = true;

    m_writeStatus.failure = EngineFailureNone;
    m_writeStatus.systemError = 0;
    m_originalUrl = m_url = RequestUrlFromWide(m_request.url.c_str());
    m_rangesHonoured = true;
    m_plainGetProbe = false;
    m_connectionCap = kMostConnections;
    m_restarts = 0;
    m_wholeFileRestarts = 0;
    m_retryAtMs = 0;
    m_lastSaveMs = nowMs;
    m_speed.Reset();

    // Data from another link counts only when the server can vouch for it (a validator that
    // it will confirm through If-Range), or when it came from this very link.
    ResumeRecord record;
    if (LoadResumeRecord(ResumeRecordPath(m_finalPath), m_file.Size(), record) &&
        (!record.validator.empty() || record.url == m_originalUrl)) {
        m_segments = record.segments;
        m_total = record.total;
        m_validator = record.validator;
        m_splitDecided = m_segments.size() > 1;
        StartDigest();
        for (const Segment& segment : m_segments)
            m_digest->Landed(segment.start, segment.pos - segment.start);
    } else {
        BeginFresh();
    }

    if (m_total >= 0 && AllFinished(m_segments)) {
        Finish();
        return;
    }
    m_phase = Phase::Probing;
    LaunchProbe(nowMs);
}

void DownloadTask::BeginFresh()
{
    ::DeleteFileW(ResumeRecordPath(m_finalPath).c_str());
    TruncateFile();
    m_segments.assign(1, Segment());
    m_total = -1;
    m_validator.clear();
    m_splitDecided = false;
}

void DownloadTask::TruncateFile()
{
    // A write still queued would land in the emptied file.
    m_writer.Drain();
    m_file.Truncate();
    // An empty file has nothing for a record to vouch for.
    ::DeleteFileW(ResumeRecordPath(m_finalPath).c_str());
    StartDigest();
}

void DownloadTask::StartDigest()
{
    m_digest = std::make_shared<PrefixDigest>(PartialDataPath(m_finalPath));
}

bool DownloadTask::WritesLanded()
{
    m_writer.Drain();
    return m_writeStatus.failure == EngineFailureNone;
}

void DownloadTask::LaunchProbe(int64_t nowMs)
{
    const int index = FirstIdleSegment(m_segments, kFailuresBeforeGivingUp);
    if (index < 0) {
        if (AllFinished(m_segments))
            Finish();
        else
            Fail(EngineFailureConnection, EveryRangeBrokeOff());
        return;
    }
    RangeRequest request;
    request.from = m_segments[index].pos;
    request.sentRange = !m_plainGetProbe;
    request.probe = true;
    request.knownTotal = m_total;
    // If-Range: the server sends the whole file instead when the data we hold is outdated.
    const std::string ifRange = BytesDone(m_segments) > 0 && request.sentRange ? m_validator : std::string();
    request.conditional = !ifRange.empty();
    Launch(index, request, -1, ifRange, nowMs);
}

void DownloadTask::DecideSplit(int64_t nowMs)
{
    if (m_splitDecided || !m_rangesHonoured || m_total <= 0 || m_segments.empty())
        return;
    const int64_t elapsed = nowMs - m_windowStartMs;
    if (elapsed < kSplitWindowMs)
        return;
    const int64_t rate = (m_received - m_windowStartBytes) * 1000 / elapsed;
    m_windowStartMs = nowMs;
    m_windowStartBytes = m_received;
    const bool late = m_windowsWatched++ > 0;
    if (rate >= kOneConnectionIsEnough)
        return;   // watched again in the next window: a line that slows down gets help then
    // Still one segment: the first connection's. Its rest is cut into pieces taken in order.
    const int64_t rest = m_segments[0].Remaining();
    if (late && rest < rate * kRestWorthHelpMs / 1000)
        return;
    SplitSegment(m_segments, 0, PiecesForSize(rest));
    m_splitDecided = true;
}

int64_t DownloadTask::MillisecondsUntilDue(int64_t nowMs) const
{
    // A throttled server sends in bursts with silence between: the end of the first window must
    // not wait for the next burst, or the helpers join that much later.
    if (m_phase != Phase::Running || m_splitDecided || !m_rangesHonoured || m_total <= 0)
        return -1;
    return std::max<int64_t>(m_windowStartMs + kSplitWindowMs - nowMs, 0);
}

void DownloadTask::FillConnections(int64_t nowMs)
{
    DecideSplit(nowMs);
    const int cap = m_splitDecided ? std::min(m_connectionCap, ConnectionsForSize(m_total)) : 1;
    while (static_cast<int>(m_transfers.size()) < cap && m_phase == Phase::Running) {
        int index = FirstIdleSegment(m_segments, kFailuresBeforeGivingUp);
        if (index < 0)
            index = StealHalf(m_segments);
        if (index < 0)
            break;
        RangeRequest request;
        request.from = m_segments[index].pos;
        request.knownTotal = m_total;
        Launch(index, request, m_segments[index].end - 1, std::string(), nowMs);
    }
}

void DownloadTask::Launch(int segment, const RangeRequest& request, int64_t rangeEnd, const std::string& ifRange,
                          int64_t nowMs)
{
    // Large reads: under Wine every receive call is costly. The first connection may carry
    // the whole file alone; the others share it. Under a speed limit, though, a large read
    // would overdraw the budget by a large chunk.
    long bufferSize = request.probe ? kProbeReceiveBuffer : kReceiveBuffer;
    if (m_limiter.Limited())
        bufferSize = static_cast<long>(std::clamp<int64_t>(m_limiter.Rate() / 16, 16 * 1024, bufferSize));
    ConnectionSettings settings = m_settings.Snapshot();
    settings.plainRedirectAllowed = m_request.plainRedirectAllowed;
    // The first connection may stream the whole file alone, as fast as this machine reads.
    settings.largeTlsReads = request.probe;
    auto transfer = std::make_unique<Transfer>(*this, segment, request, rangeEnd, m_url, ifRange, settings,
                                               bufferSize);
    if (!transfer->Easy() || curl_multi_add_handle(m_multi, transfer->Easy()) != CURLM_OK) {
        Fail(EngineFailureConnection, L"a connection could not be set up");
        return;
    }
    transfer->number = ++m_connectionsOpened;
    transfer->pending = m_writer.TakeBuffer(kWriteChunk);
    transfer->progressSeenMs = nowMs;
    m_segments[segment].busy = true;
    m_transfers.push_back(std::move(transfer));
}

// Runs inside libcurl's write callback (or at the end of a response without a body), so it
// may change plans but not add or remove connections.
bool DownloadTask::Judge(Transfer& transfer)
{
    transfer.judged = true;
    const ResponseFacts facts = transfer.Facts();
    transfer.verdict = JudgeResponse(transfer.request, facts);
    switch (transfer.verdict) {
    case Verdict::AcceptRange:
        if (transfer.request.probe) {
            const bool fresh = m_total < 0;
            m_total = facts.rangeTotal;
            if (fresh)
                m_segments[transfer.segment].end = m_total;
            m_validator = transfer.Validator();
            m_url = transfer.EffectiveUrl();
            const EngineFailure room = CheckRoomForTheRest();
            if (room != EngineFailureNone) {
                transfer.writeFailure = room;
                transfer.writeFailureWhy = L"no room for the rest of the file on its volume";
                return false;
            }
            if (fresh) {
                m_windowsWatched = 0;
                m_windowStartMs = EngineClockMs();
                m_windowStartBytes = m_received;
            }
            m_phase = Phase::Running;
        }
        return true;
    case Verdict::AcceptWhole: {
        // Said once, when it is found out; each restart after a break says so itself.
        const int64_t held = BytesDone(m_segments);
        if (m_rangesHonoured)
            Note(EngineEventWholeFileAgain, transfer.number,
                 L"the server sends the whole file instead of a range: from byte 0 on one connection, without "
                 L"resuming" + (held > 0 ? L"; the " + Number(held) + L" bytes held are dropped" : std::wstring()));
        m_rangesHonoured = false;
        m_connectionCap = 1;
        TruncateFile();
        Segment whole;
        whole.end = facts.contentLength;
        whole.busy = true;
        m_segments.assign(1, whole);
        transfer.segment = 0;
        m_total = facts.contentLength;
        m_validator.clear();
        m_url = transfer.EffectiveUrl();
        const EngineFailure room = CheckRoomForTheRest();
        if (room != EngineFailureNone) {
            transfer.writeFailure = room;
            transfer.writeFailureWhy = L"no room for the file on its volume";
            return false;
        }
        m_phase = Phase::Running;
        return true;
    }
    default:
        return false;
    }
}

// A segmented partial file already takes the room up to its highest written byte, however few
// bytes it holds: it needs only what it still has to grow.
EngineFailure DownloadTask::CheckRoomForTheRest() const
{
    return CheckRoomFor(m_request.folder, m_total, std::max<int64_t>(m_total - m_file.Size(), 0));
}

size_t DownloadTask::OnBody(Transfer& transfer, const char* data, size_t length)
{
    if (!transfer.judged && !Judge(transfer))
        return 0;
    if (!m_limiter.MayReceive()) {
        transfer.paused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    Segment& segment = m_segments[transfer.segment];
    size_t take = length;
    if (segment.end >= 0 && static_cast<int64_t>(length) > segment.end - segment.pos)
        take = static_cast<size_t>(std::max<int64_t>(segment.end - segment.pos, 0));
    if (take > 0) {
        // Written first rather than grown: a grown buffer costs a copy, and memory.
        if (!transfer.pending.empty() && transfer.pending.size() + take > transfer.pending.capacity()) {
            const EngineFailure written = Flush(transfer);
            if (written != EngineFailureNone) {
                transfer.writeFailure = written;
                return 0;
            }
        }
        if (transfer.pending.empty())
            transfer.pendingAt = segment.pos;
        transfer.pending.append(data, take);
        segment.pos += static_cast<int64_t>(take);
        m_received += static_cast<int64_t>(take);
        m_limiter.Consume(static_cast<int64_t>(take));
        transfer.received += static_cast<int64_t>(take);
    }
    if (transfer.pending.size() >= kWriteChunk || segment.Finished()) {
        const EngineFailure written = Flush(transfer);
        if (written != EngineFailureNone) {
            transfer.writeFailure = written;
            return 0;
        }
    }
    if (take < length) {
        // The segment is whole (its end may have moved since the request was sent): stop here.
        transfer.reachedEnd = true;
        return take;
    }
    return length;
}

void DownloadTask::OnTransferDone(Transfer& transfer, CURLcode result, int64_t nowMs)
{
    if (!transfer.judged && result == CURLE_OK)
        Judge(transfer);
    if (transfer.writeFailure == EngineFailureNone)
        transfer.writeFailure = Flush(transfer);
    Segment& segment = m_segments[transfer.segment];
    const bool accepted = transfer.judged &&
                          (transfer.verdict == Verdict::AcceptRange || transfer.verdict == Verdict::AcceptWhole);

    if (transfer.writeFailure != EngineFailureNone) {
        Fail(transfer.writeFailure, transfer.writeFailureWhy, 0, m_writeStatus.systemError);
        return;
    }
    if (transfer.judged && !accepted) {
        AfterRefusal(transfer, nowMs);
        return;
    }
    if (IsTlsFailure(result)) {
        Fail(EngineFailureCertificate, L"the server's certificate was refused (" + TransferErrorText(result) + L")");
        return;
    }
    const bool whole = result == CURLE_OK && (segment.end < 0 || segment.Finished());
    if (whole || (result == CURLE_WRITE_ERROR && transfer.reachedEnd)) {
        if (segment.end < 0) {
            // A file of unknown size ends where the server ends it.
            segment.end = segment.pos;
            m_total = segment.pos;
        }
        Remove(transfer);
        return;
    }
    AfterNetworkFailure(transfer, EngineEventConnectionBroke,
                        L"failed (" +
                            (result == CURLE_OK ? std::wstring(L"the response ended short of its range")
                                                : TransferErrorText(result)) +
                            L")",
                        nowMs);
}

// A response that the engine did not take: the server's file changed, or it refused the range.
void DownloadTask::AfterRefusal(Transfer& transfer, int64_t nowMs)
{
    const Verdict verdict = transfer.verdict;
    const long status = transfer.Facts().status;
    const bool probe = transfer.request.probe;
    const int connection = transfer.number;
    const std::wstring range = L"the range from byte " + Number(transfer.request.from);
    const std::wstring answer = L"HTTP " + Number(status);
    Segment& refused = m_segments[transfer.segment];
    Remove(transfer);
    if (verdict == Verdict::RestartFresh) {
        if (++m_restarts > kMostRestarts) {
            Fail(EngineFailureConnection, L"the server's file changed again while starting afresh (" + answer + L")");
            return;
        }
        Note(EngineEventStartedAfresh, connection,
             L"the data held is not the server's file any more (" + answer +
                 L"): it is dropped and the file begins again at byte 0",
             status);
        DropTransfers();
        BeginFresh();
        m_phase = Phase::Probing;
        LaunchProbe(nowMs);
    } else if (verdict == Verdict::RetryWithoutRange) {
        Note(EngineEventRangeRefused, connection, range + L" was refused (" + answer + L"): asking without a range",
             status);
        m_plainGetProbe = true;
        LaunchProbe(nowMs);
    } else if (probe) {
        Fail(EngineFailureHttpStatus, L"the server answered " + answer, status);
    } else {
        // A server that refuses one more connection still serves the ones it has. When the
        // refusal comes after those finished, the range is asked for again on one connection;
        // refused again and again with nothing else running, the link has failed.
        m_connectionCap = std::max(1, static_cast<int>(m_transfers.size()));
        if (!m_transfers.empty()) {
            Note(EngineEventRangeRefused, connection,
                 range + L" was refused (" + answer + L"): no more connections than the " + Number(m_connectionCap) +
                     L" still open, and the range waits for one of them",
                 status);
            return;
        }
        if (++refused.failures >= kFailuresBeforeGivingUp) {
            Fail(EngineFailureHttpStatus,
                 range + L" was refused " + Number(refused.failures) + L" times in a row (" + answer + L")", status);
            return;
        }
        m_retryAtMs = nowMs + kRetryDelayMs;
        Note(EngineEventRangeRefused, connection,
             range + L" was refused (" + answer + L"): asked for again in " + Number(kRetryDelayMs / 1000) +
                 L" s on one connection (refusal " + Number(refused.failures) + L" in a row)",
             status);
    }
}

// A connection that broke off: its range is retried while connections on it keep making
// progress; one that failed again and again without a byte is left alone.
void DownloadTask::AfterNetworkFailure(Transfer& transfer, EngineEventKind kind, const std::wstring& what,
                                       int64_t nowMs)
{
    Segment& segment = m_segments[transfer.segment];
    segment.failures = transfer.received > 0 ? 1 : segment.failures + 1;
    const bool rangeGivenUp = segment.failures >= kFailuresBeforeGivingUp;
    const int connection = transfer.number;
    const std::wstring broke = ConnectionName(transfer) + L" " + what + L" at byte " + Number(segment.pos);
    Remove(transfer);
    m_retryAtMs = nowMs + kRetryDelayMs;
    const std::wstring delay = Number(kRetryDelayMs / 1000) + L" s";
    if (!m_rangesHonoured) {
        // The only way on is the whole file again.
        Note(kind, connection, broke);
        if (rangeGivenUp || ++m_wholeFileRestarts > kMostWholeFileRestarts) {
            Fail(EngineFailureConnection, L"the server takes no ranges and kept breaking off");
            return;
        }
        Note(EngineEventWholeFileAgain, 0,
             L"the server takes no ranges: the whole file again from byte 0 in " + delay + L" (restart " +
                 Number(m_wholeFileRestarts) + L" of " + Number(kMostWholeFileRestarts) + L")");
        DropTransfers();
        m_phase = Phase::Probing;
    } else if (m_phase == Phase::Probing && rangeGivenUp) {
        // No answer to the first request: nothing else can do better.
        Note(kind, connection, broke);
        Fail(EngineFailureConnection,
             L"no answer to the first request after " + Number(segment.failures) + L" tries in a row");
    } else if (rangeGivenUp) {
        Note(kind, connection,
             broke + L"; its range is left after " + Number(segment.failures) + L" failures in a row");
    } else {
        Note(kind, connection, broke + L"; its range is asked for again from there in " + delay);
    }
}

// A connection that receives nothing for the stall limit (socket open, server silent) would hold
// its range for ever: it counts as broken off, and its range goes to a new connection.
void DownloadTask::DropStalledConnections(int64_t nowMs)
{
    const int64_t limit = m_settings.StallLimitMs();
    for (size_t i = 0; i < m_transfers.size();) {
        Transfer& transfer = *m_transfers[i];
        if (transfer.paused || transfer.received != transfer.receivedWhenSeen) {
            transfer.receivedWhenSeen = transfer.received;
            transfer.progressSeenMs = nowMs;
        }
        if (nowMs - transfer.progressSeenMs < limit) {
            ++i;
            continue;
        }
        AfterNetworkFailure(transfer, EngineEventConnectionStalled,
                            L"received nothing for " + Number(limit) + L" ms and was dropped", nowMs);
        if (m_phase != Phase::Probing && m_phase != Phase::Running)
            return;
        i = 0;
    }
}

void DownloadTask::Pump(int64_t nowMs)
{
    if (m_phase != Phase::Probing && m_phase != Phase::Running)
        return;
    m_speed.Sample(nowMs, m_received);
    if (m_writeStatus.failure != EngineFailureNone) {
        FailOnWrite(L"the partial file could not be written");
        return;
    }
    DropStalledConnections(nowMs);
    if (m_phase == Phase::Probing) {
        if (m_transfers.empty() && nowMs >= m_retryAtMs)
            LaunchProbe(nowMs);
        return;
    }
    if (m_phase != Phase::Running)
        return;
    if (m_total >= 0 && AllFinished(m_segments) && m_transfers.empty()) {
        Finish();
        return;
    }
    if (m_transfers.empty() && FirstIdleSegment(m_segments, kFailuresBeforeGivingUp) < 0) {
        // Every range still missing broke off too often, and no connection is left to help.
        Fail(EngineFailureConnection, EveryRangeBrokeOff());
        return;
    }
    if (nowMs >= m_retryAtMs)
        FillConnections(nowMs);
    if (m_phase != Phase::Running)
        return;
    if (nowMs - m_lastSaveMs >= kRecordEveryMs) {
        m_lastSaveMs = nowMs;
        // The record may only vouch for bytes on the disk.
        for (auto& transfer : m_transfers)
            Flush(*transfer);
        if (WritesLanded())
            SaveRecord();
    }
}

void DownloadTask::CollectPaused(std::vector<Transfer*>& paused)
{
    for (auto& transfer : m_transfers)
        if (transfer->paused)
            paused.push_back(transfer.get());
}

EngineFailure DownloadTask::Flush(Transfer& transfer)
{
    if (!transfer.pending.empty()) {
        m_writer.Write(m_file, transfer.pendingAt, std::move(transfer.pending), m_writeStatus, m_digest);
        transfer.pending = m_writer.TakeBuffer(kWriteChunk);
    }
    return static_cast<EngineFailure>(m_writeStatus.failure.load());
}

void DownloadTask::Remove(Transfer& transfer)
{
    curl_multi_remove_handle(m_multi, transfer.Easy());
    Flush(transfer);
    m_segments[transfer.segment].busy = false;
    auto found = std::find_if(m_transfers.begin(), m_transfers.end(),
                              [&](const std::unique_ptr<Transfer>& item) { return item.get() == &transfer; });
    if (found != m_transfers.end())
        m_transfers.erase(found);
}

void DownloadTask::DropTransfers()
{
    while (!m_transfers.empty())
        Remove(*m_transfers.back());
}

void DownloadTask::SaveRecord()
{
    if (!m_rangesHonoured || m_total < 0 || BytesDone(m_segments) == 0)
        return;
    ResumeRecord record;
    record.total = m_total;
    record.url = m_originalUrl;
    record.validator = m_validator;
    record.segments = m_segments;
    SaveResumeRecord(ResumeRecordPath(m_finalPath), record);
}

void DownloadTask::Stop()
{
    if (m_phase != Phase::Probing && m_phase != Phase::Running)
        return;
    DropTransfers();
    if (!WritesLanded()) {
        FailOnWrite(L"the partial file could not be written");
        return;
    }
    SaveRecord();
    ReleaseFile();
    m_speed.Reset();
    m_phase = Phase::Paused;
}

void DownloadTask::ReleaseFile()
{
    m_digest.reset();   // a later start digests the file again from its first byte
    m_file.Close();
    if (!m_holdsPartialFile)
        return;
    m_holdsPartialFile = false;
    // Partial data is worth keeping only with a record of what it holds: without one the next
    // start empties it anyway, and meanwhile it takes room on a disk that may be full.
    if (::GetFileAttributesW(ResumeRecordPath(m_finalPath).c_str()) == INVALID_FILE_ATTRIBUTES)
        ::DeleteFileW(PartialDataPath(m_finalPath).c_str());
}

void DownloadTask::Finish()
{
    DropTransfers();
    if (!WritesLanded()) {
        FailOnWrite(L"the partial file could not be written");
        return;
    }
    m_file.Close();
    // The record goes only with the partial name: a file that can't be moved into place stays
    // whole and resumable.
    const EngineFailure published = PublishFinishedFile(PartialDataPath(m_finalPath), m_finalPath);
    if (published != EngineFailureNone) {
        const DWORD error = ::GetLastError();
        Fail(published, L"the finished file could not be given its name", 0, error);
        return;
    }
    m_holdsPartialFile = false;
    ::DeleteFileW(ResumeRecordPath(m_finalPath).c_str());
    m_total = BytesDone(m_segments);
    m_speed.Reset();
    m_phase = Phase::Complete;
}

void DownloadTask::FailOnWrite(const wchar_t* why)
{
    Fail(static_cast<EngineFailure>(m_writeStatus.failure.load()), why, 0, m_writeStatus.systemError);
}

void DownloadTask::Fail(EngineFailure failure, const std::wstring& why, long httpStatus, DWORD systemError)
{
    DropTransfers();
    // What was fetched stays, with its record, for the next link of the same file. After a
    // failed write (a full disk) the record saved last stays as it is: it vouches only for
    // bytes that were on the disk when it was written.
    if (WritesLanded())
        SaveRecord();
    ReleaseFile();
    m_speed.Reset();
    m_failure = failure;
    m_httpStatus = httpStatus;
    m_phase = Phase::Failed;
    Note(EngineEventGaveUp, 0, L"gave up (" + std::wstring(FailureName(failure)) + L"): " + why, httpStatus,
         systemError);
    m_newEvents.back().failure = failure;
}

void DownloadTask::Note(EngineEventKind kind, int connection, const std::wstring& text, long httpStatus,
                        DWORD systemError)
{
    EngineTaskEvent event = MakeTaskEvent(kind, connection, text.c_str());
    event.httpStatus = static_cast<INT32>(httpStatus);
    event.systemError = systemError;
    m_newEvents.push_back(event);
}

void DownloadTask::TakeNewEvents(std::vector<EngineTaskEvent>& events)
{
    events.insert(events.end(), m_newEvents.begin(), m_newEvents.end());
    m_newEvents.clear();
}

TaskSnapshot DownloadTask::Snapshot() const
{
    TaskSnapshot snapshot;
    switch (m_phase) {
    case Phase::Created:
    case Phase::Paused:
        snapshot.state = EngineStatePaused;
        break;
    case Phase::Probing:
        snapshot.state = EngineStateStartPending;
        break;
    case Phase::Running:
        snapshot.state = EngineStateDownloading;
        break;
    case Phase::Failed:
        snapshot.state = EngineStateError;
        break;
    case Phase::Complete:
        snapshot.state = EngineStateComplete;
        break;
    }
    snapshot.failure = m_failure;
    snapshot.httpStatus = static_cast<INT32>(m_httpStatus);
    snapshot.total = std::max<int64_t>(m_total, 0);
    snapshot.done = m_segments.empty() ? 0 : BytesDone(m_segments);
    snapshot.speed = m_speed.BytesPerSecond();
    snapshot.connections = static_cast<int>(m_transfers.size());
    snapshot.fileName = m_request.fileName;
    if (m_phase == Phase::Complete)
        snapshot.digest = m_digest;
    return snapshot;
}
