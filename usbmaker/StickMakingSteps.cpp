// Steps that more than one making procedure runs in the same form: the partition entry bootice
// puts first, the UD area made anew, and the data partition's label with the re-attach that ends
// a making.
#include "app/VarnixApp.h"
#include "usbmaker/BooticeArguments.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/UsbMaker.h"

ToolRunOutcome CUsbMaker::PutPartitionsInDiskOrder(DiskToolStep& step, const CString& bootice)
{
    return step.RunOnStick(StepForm(L"正在执行bootice理顺分区，请稍候 . . .", L"bootice理顺分区返回代码为:%d,命令行为:\r\n"),
                           *m_pStickGuard, bootice,
                           [](const ConfirmedStick& stick) { return BooticeFirstPartitionArguments(stick, 0); });
}

ToolRunOutcome CUsbMaker::RebuildUdArea(DiskToolStep& step, const CString& fbinst, int extendedMb)
{
    return step.RunOnStick(StepForm(L"正在重建UD分区，请稍候 . . .", L"fbinst重建UD分区返回代码为:%d,命令行为:\r\n", kNoPause),
                           *m_pStickGuard, fbinst,
                           [&](const ConfirmedStick& stick) { return FbinstUdAreaArguments(stick, extendedMb); });
}

void CUsbMaker::LabelStickAndRestart(const CString& letter, const CString& fbinst)
{
    const CVarnixApp& app = theApp;
    SetUpperStatus(L"正在设置卷标，请稍候 . . .");
    const CString& label = app.m_bLegacyOs ? app.m_strUsblableshort : app.m_strUsblablenormal;
    LabelStickVolume(letter, label);
    CString text;
    text.Format(L"设置卷标%s", label.GetString());
    ShowDebugNote(text);
    RunTool(m_toolRunner, fbinst, FbinstUsbRestartArguments());
}
