/*
 * Turns an SMBIOS chassis code into display text through a fixed table, with a fallback text for
 * codes it does not list. MachineKindOf first handles codes "01" and "03", whose text is replaced
 * when the model name contains "Virtual".
 */
#include "app/sysinfo/MachineKind.h"

namespace {
struct ChassisKind {
    const wchar_t* code;
    const wchar_t* text;
};

const ChassisKind kChassisKinds[] = {
    {L"01", L"其它计算机"}, {L"03", L"台式机"}, {L"05", L"披萨盒的机箱设计"}, {L"06", L"迷你塔式机"},
    {L"07", L"塔式机"}, {L"08", L"便携式计算机"}, {L"09", L"膝上型计算机"}, {L"10", L"笔记本"},
    {L"11", L"手提式设备"}, {L"12", L"插接站.扩展坞"}, {L"13", L"一体机"}, {L"14", L"迷你型笔记本"},
    {L"15", L"节省空间型设备"}, {L"16", L"盒型设备"}, {L"17", L"主(大型)系统机架"}, {L"18", L"扩展机架"},
    {L"19", L"子机架"}, {L"20", L"总线扩展机架"}, {L"21", L"外围机架"}, {L"22", L"机架式存储"},
    {L"23", L"机架式服务器"}, {L"24", L"密封式计算机"},
};
}  // namespace

CString MachineKindForChassis(const CString& chassisCode)
{
    for (const ChassisKind& kind : kChassisKinds) {
        // The comparison is on exact strings, so "3" does not match "03".
        if (chassisCode == kind.code)
            return kind.text;
    }
    return L"未知计算机";
}

bool ChassisNeedsModel(const CString& chassisCode)
{
    return chassisCode == L"01" || chassisCode == L"03";
}

bool IsVirtualMachineModel(const CString& model)
{
    // Find is case-sensitive, so "virtual" in lower case does not count.
    return !model.IsEmpty() && model.Find(L"Virtual") >= 0;
}

CString MachineKindOf(const CString& chassisCode, const CString& model)
{
    if (ChassisNeedsModel(chassisCode) && IsVirtualMachineModel(model))
        return L"虚拟机";
    return MachineKindForChassis(chassisCode);
}
