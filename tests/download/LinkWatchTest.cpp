// The skip rules, pass by pass: which pass gives a link up, and why.
#include <gtest/gtest.h>
#include <functional>
#include "engine/EngineApi.h"
#include "workflow/DownloadRunner.h"

namespace {

struct Pass {
    int state;
    INT32 speed;
};

struct WatchCase {
    const char* name;
    bool linkLeft;
    std::function<Pass(int pass)> engine;   // pass counts from 1
    int givenUpAt;                          // 0: never within 200 passes
    LinkWatch::Verdict verdict;
};

void PrintTo(const WatchCase& watchCase, std::ostream* out)
{
    *out << watchCase.name;
}

const int kSkipTime = 20;
const INT32 kLimit = 100 * 1024;
const INT32 kSlow = 10 * 1024;

class LinkWatchRules : public ::testing::TestWithParam<WatchCase> {};

TEST_P(LinkWatchRules, GivesUpAtThePassThatTheRulesName)
{
    const WatchCase& watchCase = GetParam();
    LinkWatch watch(kSkipTime, kLimit);
    for (int pass = 1; pass <= 200; ++pass) {
        const Pass now = watchCase.engine(pass);
        const LinkWatch::Verdict verdict = watch.Pass(now.state, now.speed, watchCase.linkLeft);
        if (verdict != LinkWatch::kKeepWatching) {
            EXPECT_EQ(pass, watchCase.givenUpAt);
            EXPECT_EQ(verdict, watchCase.verdict);
            return;
        }
    }
    EXPECT_EQ(watchCase.givenUpAt, 0) << "never given up";
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LinkWatchRules,
    ::testing::Values(
        // The first pass in state 3 resets the counters and then counts: skip time + 2.
        WatchCase{"zero speed from the first pass", true, [](int) { return Pass{3, 0}; }, 22, LinkWatch::kZeroSpeed},
        WatchCase{"zero speed on the last link too", false, [](int) { return Pass{3, 0}; }, 22, LinkWatch::kZeroSpeed},
        WatchCase{"crawling with a link left", true, [](int) { return Pass{3, kSlow}; }, 22, LinkWatch::kTooSlow},
        WatchCase{"crawling on the last link", false, [](int) { return Pass{3, kSlow}; }, 0, LinkWatch::kKeepWatching},
        WatchCase{"fast", true, [](int) { return Pass{3, kLimit}; }, 0, LinkWatch::kKeepWatching},
        WatchCase{"start-pending", true, [](int) { return Pass{5, 0}; }, 21, LinkWatch::kStartPending},
        // Pending for 15 passes, then stalled: the move to state 3 starts the count anew.
        WatchCase{"pending then stalled", true, [](int pass) { return pass <= 15 ? Pass{5, 0} : Pass{3, 0}; }, 15 + 22,
                  LinkWatch::kZeroSpeed},
        // Zero and slow alternate (both counters grow), one fast pass at 31 clears both; the
        // stall after it needs its full 22 passes again.
        WatchCase{"one fast pass clears both counters", false,
                  [](int pass) {
                      if (pass <= 30)
                          return Pass{3, pass % 2 ? 0 : kSlow};
                      return pass == 31 ? Pass{3, kLimit} : Pass{3, 0};
                  },
                  53, LinkWatch::kZeroSpeed},
        // Zero and slow alternating with a link left: both grow, the zero count (first) decides.
        WatchCase{"alternating zero and slow", true, [](int pass) { return Pass{3, pass % 2 ? 0 : kSlow}; }, 42,
                  LinkWatch::kZeroSpeed}),
    [](const ::testing::TestParamInfo<WatchCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

}  // namespace
