// An upgrade stopped at any point comes back. The upgrade of a compatible-made and of a fast-made
// stick, each with a user's files on its data partition, is run through once; then at every step
// of that run (each tool call, pause and single write), and while each tool call is at work, the
// job is stopped: the stick pulled and plugged in again as it was, or the program closed and
// started again. The box of the stop must say what is so (a hidden data partition named, with
// "无损升级" as the way back, and no new making advised); then "无损升级" pressed again, as that
// box advises, must end with the success box and the user's files unchanged under the stick's
// letter.
#include <windows.h>
#include <commctrl.h>
#include <atomic>
#include "tests/usbmaker/UpgradeStopSweep.h"

using namespace upgradestopsweep;

namespace {

const auto* const g_tools = ::testing::AddGlobalTestEnvironment(new UnpackedToolsEnvironment(L"varnix-usb-stop"));

enum StopKind { kPullAndPlugAgain, kCloseAndStartAgain };

struct StopCase {
    const char* name;
    SweepJob job;
    StopKind stop;
    // The points are dealt out over the shards, each a test of its own, so that the long sweeps
    // run side by side.
    size_t shard = 0;
    size_t shards = 1;
};

void PrintTo(const StopCase& stop, std::ostream* out)
{
    *out << stop.name;
}

// Counts the copies onto the stick by the first progress text each one shows in the upper
// status line, and runs a stop as the chosen one begins: the making thread waits for its text to
// be set, so the stop comes inside the copy.
class CopyStarts {
public:
    explicit CopyStarts(HWND status) : m_status(status) { ::SetWindowSubclass(status, Proc, 2, reinterpret_cast<DWORD_PTR>(this)); }
    ~CopyStarts() { ::RemoveWindowSubclass(m_status, Proc, 2); }
    CopyStarts(const CopyStarts&) = delete;
    CopyStarts& operator=(const CopyStarts&) = delete;

    void StopAt(size_t copy, std::function<void()> stop)
    {
        m_count = 0;
        m_stopAt = copy;
        m_stop = std::move(stop);
    }
    size_t Count() const { return m_count; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self)
    {
        if (message == WM_SETTEXT && lParam)
            reinterpret_cast<CopyStarts*>(self)->Seen(reinterpret_cast<LPCWSTR>(lParam));
        return ::DefSubclassProc(window, message, wParam, lParam);
    }

    void Seen(const std::wstring& text)
    {
        const std::wstring copying = L"正在复制";
        const bool copy = text.compare(0, copying.size(), copying) == 0;
        const std::wstring file = copy ? text.substr(0, text.find(L",已完成")) : L"";
        if (copy && file != m_lastFile && ++m_count == m_stopAt && m_stop)
            m_stop();
        m_lastFile = file;
    }

    HWND m_status;
    std::atomic<size_t> m_count{0};
    size_t m_stopAt = 0;
    std::function<void()> m_stop;
    std::wstring m_lastFile;
};

class UsbUpgradeStopSweepTest : public UpgradeStopSweep, public ::testing::WithParamInterface<StopCase> {
protected:
    void TearDown() override
    {
        // The status line's hook goes on the thread that set it.
        if (m_copyStarts && m_host)
            m_host->Run([this] { m_copyStarts.reset(); });
        UpgradeStopSweep::TearDown();
    }

    std::unique_ptr<CopyStarts> m_copyStarts;
};

TEST_P(UsbUpgradeStopSweepTest, AStoppedUpgradeComesBackWithTheUsersFiles)
{
    const StopCase& stopCase = GetParam();
    const SweepJob& job = stopCase.job;
    const DWORD started = ::GetTickCount();
    CUsbMaker& page = OpenJob(job, [this] { PutUsersFilesOnStick(); });
    const std::string usersFiles = UsersFilesNow();
    ASSERT_NE(std::string::npos, usersFiles.find(Utf8(L"工资表.xls"))) << usersFiles;

    m_host->Run([&] { m_copyStarts.reset(new CopyStarts(page.m_txtStatusUpper.m_hWnd)); });
    CopyStarts* copyStarts = m_copyStarts.get();
    std::vector<std::wstring> steps;
    const size_t lastChange = RunBaseline(page, job, steps);
    ASSERT_GT(lastChange, 0u);
    const size_t copies = copyStarts->Count();
    bool answered = false;

    // Every step up to the last that changed the stick; a close also while each tool is at work
    // and inside each copy onto the stick.
    enum PointKind { kAfterStep, kInsideTool, kInsideCopy };
    struct Point {
        size_t at;   // the step, or the copy
        PointKind kind;
    };
    std::vector<Point> points;
    for (size_t step = 1; step <= lastChange; ++step) {
        points.push_back({step, kAfterStep});
        if (stopCase.stop == kCloseAndStartAgain && IsToolCall(steps[step - 1]))
            points.push_back({step, kInsideTool});
    }
    for (size_t copy = 1; stopCase.stop == kCloseAndStartAgain && copy <= copies; ++copy)
        points.push_back({copy, kInsideCopy});
    std::cout << stopCase.name << ": " << points.size() << " points of " << steps.size() << " steps and " << copies
              << " copies, shard " << stopCase.shard + 1 << " of " << stopCase.shards << "\n";

    size_t runs = 1;
    for (size_t i = stopCase.shard; i < points.size(); i += stopCase.shards) {
        const Point& point = points[i];
        runs += 2;
        const std::string where = point.kind == kInsideCopy ? "inside copy " + std::to_string(point.at)
                                  : (point.kind == kInsideTool ? "while at work: " : "after step ") +
                                        std::to_string(point.at) + ": " + Utf8(steps[point.at - 1]).substr(0, 100);
        SCOPED_TRACE(std::string(stopCase.stop == kPullAndPlugAgain ? "pulled " : "closed ") + where);
        ASSERT_NO_FATAL_FAILURE(PutMachineBack());
        std::atomic<bool> closed{false};
        if (stopCase.stop == kPullAndPlugAgain) {
            m_change = kPullStick;
            m_changeAfter = point.at;
        } else {
            auto close = [&page, &closed] {
                page.StopWork();
                closed = true;
            };
            if (point.kind == kInsideCopy) {
                copyStarts->StopAt(point.at, close);
            } else {
                m_atPoint = close;
                (point.kind == kInsideTool ? m_stopInsideCall : m_changeAfter) = point.at;
            }
        }
        const bool closing = stopCase.stop == kCloseAndStartAgain;
        const std::function<bool()> closeCame = [&closed] { return closed.load(); };
        const std::vector<SeenBox> stopped = RunJob(page, job, &answered, closing ? 1 : 2, closing ? closeCame : nullptr);
        const bool hidden = DataPartitionHidden(m_changedAway);
        m_changeAfter = m_stopInsideCall = 0;
        m_atPoint = nullptr;
        copyStarts->StopAt(0, nullptr);
        ASSERT_FALSE(stopped.empty());
        EXPECT_EQ(Utf8(kUpgradeQuestion), Utf8(stopped.front().text));
        if (stopCase.stop == kPullAndPlugAgain) {
            // The box of the stop: what became of the user's files, and the way back.
            ASSERT_EQ(2u, stopped.size()) << Describe(stopped);
            const std::wstring& text = stopped.back().text;
            EXPECT_FALSE(IsSuccessBox(text)) << Describe(stopped);
            EXPECT_EQ(hidden, text.find(kHiddenNamed) != std::wstring::npos) << Describe(stopped);
            if (hidden) {
                EXPECT_NE(std::wstring::npos, text.find(kUpgradeNamed)) << Describe(stopped);
                EXPECT_EQ(std::wstring::npos, text.find(L"制作")) << Describe(stopped);
            }
            ASSERT_NO_FATAL_FAILURE(PlugStickInAgain());
        } else {
            // No box comes after the close.
            EXPECT_EQ(1u, stopped.size()) << Describe(stopped);
            UsbMakerStartedAgain::Start(page);
        }

        // "无损升级" again, as the box says.
        const std::vector<SeenBox> again = RunJob(page, job, &answered);
        ASSERT_FALSE(again.empty());
        EXPECT_TRUE(IsSuccessBox(again.back().text)) << "the second upgrade: " << Describe(again);
        EXPECT_EQ(usersFiles, UsersFilesNow());
    }
    ASSERT_NO_FATAL_FAILURE(PutMachineBack());
    std::cout << stopCase.name << ": " << runs << " runs in " << (::GetTickCount() - started) / 1000
              << " s\n";
}

INSTANTIATE_TEST_SUITE_P(
    EveryUpgradeStop, UsbUpgradeStopSweepTest,
    ::testing::Values(StopCase{"ud_pulled_1", kUpgradeOfCompatible, kPullAndPlugAgain, 0, 3},
                      StopCase{"ud_pulled_2", kUpgradeOfCompatible, kPullAndPlugAgain, 1, 3},
                      StopCase{"ud_pulled_3", kUpgradeOfCompatible, kPullAndPlugAgain, 2, 3},
                      StopCase{"ud_closed_1", kUpgradeOfCompatible, kCloseAndStartAgain, 0, 4},
                      StopCase{"ud_closed_2", kUpgradeOfCompatible, kCloseAndStartAgain, 1, 4},
                      StopCase{"ud_closed_3", kUpgradeOfCompatible, kCloseAndStartAgain, 2, 4},
                      StopCase{"ud_closed_4", kUpgradeOfCompatible, kCloseAndStartAgain, 3, 4},
                      StopCase{"fast_pulled", kUpgradeOfFast, kPullAndPlugAgain},
                      StopCase{"fast_closed", kUpgradeOfFast, kCloseAndStartAgain}),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

}  // namespace
