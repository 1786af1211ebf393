#pragma once
// What the download page, and the questions asked over it, show on the tests' paths: every text
// as the user must read it, each question with its type and countdown, and the bar's colours.
// The one table of the page for every test that drives it.
#include <windows.h>

namespace downloadpage {

struct Question {
    UINT type;
    bool autoClose;
    int seconds;
    const wchar_t* text;
};

// The page's questions, and the main window's close questions over it.
constexpr Question kReselectQuestion = {0x24, false, 0, L"确定要中止当前任务重新选择系统吗?"};
constexpr Question kInstallQuestion = {0x24, true, 10, L"所有文件准备就绪,稍候会自动重启完成安装,确定 要继续么?"};
constexpr Question kCloseWhileDownloading = {0x24, false, 0, L"确定要取消系统重装任务退出程序吗?"};
constexpr Question kCloseOtherwise = {0x24, false, 0, L"程序正在运行中,确定要退出程序吗?"};
constexpr const wchar_t* kYes = L"是";
constexpr const wchar_t* kNo = L"否";
constexpr const wchar_t* kYesAfterOneSecond = L"是(9)";   // a 10-second countdown, one second in

// The captions by control id.
struct Caption {
    int id;
    const wchar_t* text;
};
constexpr Caption kCaptions[] = {
    {10151, L"下载路径:"}, {10153, L"下载速度:"}, {10155, L"剩余时间:"}, {10157, L"文件大小:"}, {10159, L"当前状态:"}};

// The status line. The file's title follows the first two; the verifying line ends in "...".
constexpr const wchar_t* kDownloadingStatus = L"正在下载";
constexpr const wchar_t* kVerifyingStatus = L"正在校验";
constexpr const wchar_t* kAllDoneStatus = L"所有任务下载完成,请点击立即安装开启后续操作";
// The page's own failure line: the title, this, then the reason.
constexpr const wchar_t* kFailedStatus = L"下载失败:";
constexpr const wchar_t* kNoLinkLeft = L"已无可用的下载链接";
constexpr const wchar_t* kDiskFull = L"磁盘空间不足或者分区格式不对";

// The state value and the other values.
constexpr const wchar_t* kDownloadingState = L"下载中...";
constexpr const wchar_t* kVerifyingState = L"校验中...";
constexpr const wchar_t* kPausedState = L"已暂停";
constexpr const wchar_t* kContinuedState = L"开始下载";
constexpr const wchar_t* kRefusedState = L"下载失败(6)";    // the finished file refused on every link
constexpr const wchar_t* kDiskFullState = L"下载失败(1)";   // the engine's code for a full disk
constexpr const wchar_t* kNoValue = L"...";
constexpr const wchar_t* kSpeedPattern = L"[0-9]+\\.[0-9]{2}(bytes|KB|MB)/S";
constexpr const wchar_t* kTimeLeftPattern = L"[0-9]{2}:[0-9]{2}:[0-9]{2}|正在计算";

// The progress bar: filled, and its empty track.
constexpr COLORREF kBarFill = RGB(0, 120, 227);
constexpr COLORREF kBarTrack = RGB(255, 255, 255);

}  // namespace downloadpage
