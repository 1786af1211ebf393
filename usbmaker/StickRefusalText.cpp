/*
 * Maps the reason the stick guard refused a stick to the sentence shown to the user. The four
 * reasons that mean a changed or re-plugged stick share one sentence.
 */
#include "usbmaker/StickRefusalText.h"

CString StickRefusalText(StickMismatch reason, const wchar_t* lostText)
{
    switch (reason) {
    case kStickNumberChanged:
    case kStickReplaced:
    case kStickSizeChanged:
    case kStickModelChanged:
        return L"U盘已被更换或重新插入,为保护数据已停止操作,请重新选择U盘后再试";
    case kStickNotUsb:
        return L"选中的磁盘已不是USB设备,为保护数据已停止操作";
    case kStickFixedWithoutTick:
        return L"选中的是移动硬盘,请勾选\"支持移动硬盘\"后再试";
    case kStickHoldsSystem:
        return L"选中的磁盘上有正在运行的系统,不能对它操作,请选择其他U盘";
    case kStickHoldsProgram:
        return L"本软件正在选中的U盘上运行,不能对它操作,请把我移出U盘再运行";
    case kStickToolStillRunning:
        return L"上一个工具还在操作这个U盘,请等它结束后再试";
    case kStickVolumeElsewhere:
        return L"U盘的分区已发生变化,为保护数据已停止操作,请重新插拔U盘后再试";
    // A stick that is gone, a match, or any reason not listed gets the job's own text.
    case kStickGone:
    case kStickMatches:
    default:
        return lostText;
    }
}
