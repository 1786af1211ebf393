// The engine's pure parts: how segments are cut, what a response means, the resume record.
#include <gtest/gtest.h>
#include <windows.h>
#include <fstream>
#include "engine/PrivateLink.h"
#include "engine/RateLimiter.h"
#include "engine/ResponseCheck.h"
#include "engine/ResumeRecord.h"
#include "engine/SegmentPlan.h"
#include "engine/TaskEvents.h"
#include "tests/support/ProgramDriver.h"

namespace {

// 100 MiB plus 7 bytes, so the total is not a multiple of the connection count. The split must
// still give 5 segments that cover every byte exactly once.
TEST(SegmentPlan, SplittingAndStealingKeepTheFileTiledWithoutGapsOrOverlaps)
{
    const int64_t total = 100 * 1024 * 1024 + 7;
    std::vector<Segment> segments(1);
    segments[0].end = total;
    segments[0].pos = 12345;     // the first connection already wrote some bytes
    segments[0].busy = true;
    SplitSegment(segments, 0, ConnectionsForSize(total));
    ASSERT_EQ(5u, segments.size());
    EXPECT_TRUE(SegmentsTile(segments, total));
    EXPECT_EQ(12345, segments[0].pos) << "written bytes stay with their segment";

    // Every segment is marked busy and segment 2 is moved forward 1000 bytes. The test then steals
    // until StealHalf returns a negative index. Each segment that received a half is marked busy
    // like the rest, and 1000 rounds bound the loop.
    for (Segment& segment : segments)
        segment.busy = true;
    segments[2].pos += 1000;
    for (int steal = 0; steal < 1000; ++steal) {
        const int stolen = StealHalf(segments);
        if (stolen < 0)
            break;
        EXPECT_TRUE(SegmentsTile(segments, total)) << "after steal " << steal;
        segments[stolen].busy = true;
    }
    // Once stealing stops, no segment may keep 2 MiB or more to itself.
    for (const Segment& segment : segments)
        EXPECT_LT(segment.Remaining(), 2 * 1024 * 1024) << "a large remainder was left unshared";
}

TEST(SegmentPlan, AnIdleConnectionTakesHalfOfARemainderBelowAMegabyte)
{
    // The connection on the first segment may hang with 600 KiB to go; the second is done.
    std::vector<Segment> segments = {{0, 2 << 20, (2 << 20) - (600 << 10), true}, {2 << 20, 4 << 20, 4 << 20}};
    const int stolen = StealHalf(segments);
    ASSERT_GE(stolen, 0);
    EXPECT_TRUE(SegmentsTile(segments, 4 << 20));
    // The 600 KiB left, 614400 bytes, split into 307200 for the hung connection and 307200 for the
    // segment that took them, while the 4 MiB stay covered once.
    EXPECT_EQ(300 << 10, segments[stolen].Remaining());
    EXPECT_EQ(300 << 10, segments[0].Remaining());
}

// Below 4 MiB there is one connection and at 4 MiB there are two. From 1 GiB the count stays at 5,
// even at 1 TiB. Zero and negative sizes get one.
TEST(SegmentPlan, ConnectionsGrowWithSizeUpToAHandful)
{
    EXPECT_EQ(1, ConnectionsForSize(-1));
    EXPECT_EQ(1, ConnectionsForSize(0));
    EXPECT_EQ(1, ConnectionsForSize(3 * 1024 * 1024));
    EXPECT_EQ(2, ConnectionsForSize(4 * 1024 * 1024));
    EXPECT_EQ(5, ConnectionsForSize(1LL << 30));
    EXPECT_EQ(5, ConnectionsForSize(1LL << 40));
}

// The cases pin the piece count: 100 MiB gives 13 pieces of about 7.7 MiB, 1 GiB gives 128 of 8
// MiB, and 1 TiB stops at 256.
TEST(SegmentPlan, PiecesStaySmallSoTheWrittenFrontGrowsInFileOrder)
{
    const struct {
        int64_t total;
        int pieces;
    } cases[] = {{0, 1}, {3 << 20, 1}, {4 << 20, 2}, {100 << 20, 13}, {1LL << 30, 128}, {1LL << 40, 256}};
    for (const auto& c : cases)
        EXPECT_EQ(c.pieces, PiecesForSize(c.total)) << c.total;
}

TEST(ResponseCheck, EachAnswerMeansWhatItSays)
{
    // The rows set probes against later connections. A 200 whole-file answer is accepted on a
    // probe but refused on a second connection. A 206 whose size differs from the known 1000
    // restarts a probe but is refused elsewhere. A 416 leads to a retry without a range for a
    // ranged probe from 0, to a fresh start from 500, and to refusal for an unranged probe.
    struct Case {
        const char* what;
        RangeRequest request;
        ResponseFacts response;
        Verdict verdict;
    } cases[] = {
        {"probe, range honoured", {0, true, true, -1}, {206, 0, 1000, 1000}, Verdict::AcceptRange},
        {"probe resuming, same size", {500, true, true, 1000}, {206, 500, 1000, 500}, Verdict::AcceptRange},
        {"probe resuming, size changed", {500, true, true, 1000}, {206, 500, 2000, 1500}, Verdict::RestartFresh},
        {"probe, ranges ignored", {500, true, true, 1000}, {200, -1, -1, 1000}, Verdict::AcceptWhole},
        {"probe, our data outdated", {500, true, true, 1000, true}, {200, -1, -1, 1000}, Verdict::RestartFresh},
        {"probe, unknown size", {0, true, true, -1}, {200, -1, -1, -1}, Verdict::AcceptWhole},
        {"probe, empty file", {0, true, true, -1}, {416, -1, -1, 0}, Verdict::RetryWithoutRange},
        {"probe beyond the end", {500, true, true, 1000}, {416, -1, -1, 0}, Verdict::RestartFresh},
        {"plain probe answered 416", {0, false, true, -1}, {416, -1, -1, 0}, Verdict::Refuse},
        {"second connection, whole file", {500, true, false, 1000}, {200, -1, -1, 1000}, Verdict::Refuse},
        {"second connection, wrong start", {500, true, false, 1000}, {206, 0, 1000, 1000}, Verdict::Refuse},
        {"second connection, other size", {500, true, false, 1000}, {206, 500, 999, 499}, Verdict::Refuse},
        {"206 without Content-Range", {0, true, true, -1}, {206, -1, -1, 1000}, Verdict::Refuse},
        {"not found", {0, true, true, -1}, {404, -1, -1, 9}, Verdict::Refuse},
        {"server error", {0, true, true, -1}, {503, -1, -1, 9}, Verdict::Refuse},
        {"no content", {0, true, true, -1}, {204, -1, -1, 0}, Verdict::Refuse},
    };
    // The row's description is printed with any failure, naming the case that broke.
    for (const Case& c : cases)
        EXPECT_EQ(c.verdict, JudgeResponse(c.request, c.response)) << c.what;
}

// Each test gets its own scratch folder with the record path inside it, so tests never share a
// record.
class ResumeRecordFile : public ::testing::Test {
protected:
    testsupport::ScratchFolder folder;
    std::wstring path = folder.Path() + L"\\file.bin.vxdl.cfg";

    // Three segments cover 0 to 3000. The first has written 400 bytes and the second is complete.
    // The third has not started, since its position equals its start.
    static ResumeRecord Sample()
    {
        ResumeRecord record;
        record.total = 3000;
        record.url = "http://127.0.0.1/files/file.bin";
        record.validator = "\"abc-123\"";
        record.segments = {{0, 1000, 400}, {1000, 2000, 2000}, {2000, 3000, 2000}};
        return record;
    }
    // Replaces the record with raw text so the loader can be fed damaged input.
    void Write(const std::string& text) { std::ofstream(path.c_str(), std::ios::binary) << text; }
};

TEST_F(ResumeRecordFile, ReadsBackWhatWasSaved)
{
    ASSERT_TRUE(SaveResumeRecord(path, Sample()));
    ResumeRecord loaded;
    // The second argument is the partial file's size. The record's written bytes reach 2000, so
    // 2000 is enough, and 1999, one byte short, is refused below.
    ASSERT_TRUE(LoadResumeRecord(path, 2000, loaded));
    EXPECT_EQ(3000, loaded.total);
    EXPECT_EQ(Sample().url, loaded.url);
    EXPECT_EQ(Sample().validator, loaded.validator);
    ASSERT_EQ(3u, loaded.segments.size());
    EXPECT_EQ(400, loaded.segments[0].pos);
    EXPECT_EQ(2000, loaded.segments[1].pos);
}

TEST_F(ResumeRecordFile, RefusesRecordsThatWouldSkipBytesNeverWritten)
{
    ResumeRecord loaded;
    ASSERT_TRUE(SaveResumeRecord(path, Sample()));
    EXPECT_FALSE(LoadResumeRecord(path, 1999, loaded)) << "claims more than the partial file holds";

    // Each text must be refused even though the partial file is given as 1 MiB, so only the text
    // itself can be the cause.
    const char* damaged[] = {
        "",
        "varnix-engine-resume 1\ntotal 3000\nsegment 0 3000 10\n",               // cut before its end
        "varnix-engine-resume 1\ntotal 3000\nsegment 0 2000 10\nend\n",          // leaves a gap
        "varnix-engine-resume 1\ntotal 3000\nsegment 0 3000 3001\nend\n",        // past its segment
        "varnix-engine-resume 1\ntotal 3000\nsegment 0 2000 0\nsegment 1000 3000 1000\nend\n",  // overlap
        "another-program 1\ntotal 3000\nsegment 0 3000 10\nend\n",
    };
    for (const char* text : damaged) {
        Write(text);
        EXPECT_FALSE(LoadResumeRecord(path, 1 << 20, loaded)) << text;
    }
    // A record file that does not exist is refused too.
    EXPECT_FALSE(LoadResumeRecord(folder.Path() + L"\\absent.cfg", 0, loaded));
}

TEST(RateLimiter, ManyConnectionsOverdrawingTogetherStillAverageTheRate)
{
    RateLimiter limiter;
    const int64_t rate = 200 * 1024;
    limiter.SetRate(rate, 0);
    int64_t received = 0;
    // Five connections offering 64 KiB chunks whenever the budget allows, 10 ms apart, for 20 s.
    for (int64_t now = 0; now <= 20000; now += 10) {
        limiter.Refill(now);
        // MayReceive is checked before each 64 KiB chunk, so a chunk can take the budget below
        // zero. The average holding to 2% of 4000 KiB, which is 80 KiB, shows that later refills
        // repay the overdraft.
        for (int connection = 0; connection < 5 && limiter.MayReceive(); ++connection) {
            limiter.Consume(64 * 1024);
            received += 64 * 1024;
        }
    }
    EXPECT_NEAR(static_cast<double>(rate) * 20, static_cast<double>(received), rate * 20 * 0.02);

    // An idle spell does not bank a burst.
    limiter.Refill(60000);
    // Forty idle seconds follow the last refill at 20000 ms. The burst then allowed must stay
    // within rate / 5, which is 40 KiB.
    int64_t burst = 0;
    while (limiter.MayReceive()) {
        limiter.Consume(1024);
        burst += 1024;
    }
    EXPECT_LE(burst, rate / 5);
}

// The scheme's case and a trailing slash do not matter. An ordinary URL, a link without the
// wrapper, and text that is not base64 all give an empty string.
TEST(PrivateLink, DecodesTheWrappedLinkAndRefusesOtherText)
{
    // "AAhttp://example.com/a b.isoZZ" in base64.
    EXPECT_EQ(L"http://example.com/a b.iso", DecodePrivateLink(L"thunder://QUFodHRwOi8vZXhhbXBsZS5jb20vYSBiLmlzb1pa"));
    EXPECT_EQ(L"http://example.com/a b.iso", DecodePrivateLink(L"Thunder://QUFodHRwOi8vZXhhbXBsZS5jb20vYSBiLmlzb1pa/"));
    EXPECT_EQ(L"", DecodePrivateLink(L"http://example.com/"));
    EXPECT_EQ(L"", DecodePrivateLink(L"thunder://aHR0cDovL2V4YW1wbGUuY29t"));   // no AA...ZZ
    EXPECT_EQ(L"", DecodePrivateLink(L"thunder://!!!"));
}

// Events nobody takes don't pile up: the oldest go, and the next take says how many went before
// it hands over the newest, which tell how the task ended.
TEST(TaskEvents, KeepTheNewestAndSayHowManyWentBeforeThem)
{
    // There is room for three events and five are added, so the first two are dropped.
    TaskEvents events(3);
    for (int connection = 1; connection <= 5; ++connection)
        events.Add(MakeTaskEvent(EngineEventConnectionBroke, connection, L"failed"));
    EXPECT_FALSE(events.Empty());

    EngineTaskEvent taken[2];
    // The notice of dropped events takes one of the two slots, so the first take yields it and
    // then connection 3, the oldest event kept.
    ASSERT_EQ(2u, events.Take(taken, 2));
    EXPECT_EQ(EngineEventEventsDropped, taken[0].kind);
    EXPECT_STREQ(L"2 earlier events were not kept", taken[0].text);
    EXPECT_EQ(3, taken[1].connection);
    ASSERT_EQ(2u, events.Take(taken, 2));
    EXPECT_EQ(4, taken[0].connection);
    EXPECT_EQ(5, taken[1].connection);
    // Once the queue is drained, Take returns 0.
    EXPECT_EQ(0u, events.Take(taken, 2));
    EXPECT_TRUE(events.Empty());
}

TEST(TaskEvents, TextLongerThanItsFieldIsCutAndEnded)
{
    const std::wstring longText(1000, L'x');
    const EngineTaskEvent event = MakeTaskEvent(EngineEventGaveUp, 0, longText.c_str());
    // room counts characters, not bytes. The text must fill all but the last one, which holds the
    // terminator. wcsnlen stops at room, so an unterminated field would read as room.
    const size_t room = sizeof(event.text) / sizeof(event.text[0]);
    EXPECT_EQ(room - 1, wcsnlen(event.text, room));
}

}  // namespace
