// Steps of a stick with a UD area in front that its making and its upgrade share: bootice's
// partition entries in disk order, the UD area made anew, and the boot files of its EFI partition.
#include "usbmaker/BooticeArguments.h"
#include "usbmaker/FbinstArguments.h"
#include "usbmaker/StickBootFiles.h"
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

void CUsbMaker::PlaceCompatibleBootFiles(const CString& tools, StickWriter& efi)
{
    efi.CopyBootFiles(tools, kCompatibleBootFiles, sizeof kCompatibleBootFiles / sizeof kCompatibleBootFiles[0], TRUE);
    MarkStickBootFolders(efi);
}
