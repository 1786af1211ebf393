#pragma once
// The kind of machine by its SMBIOS chassis types, as WMI reports them.
#include "classlib/CString.h"

// The text of the chassis code ("10" gives "笔记本"); "未知计算机" for any code not in the table.
CString MachineKindForChassis(const CString& chassisCode);
// True when the code needs the model to tell a virtual machine ("01" and "03").
bool ChassisNeedsModel(const CString& chassisCode);
// A machine whose model names it "Virtual" (case-sensitive) is a virtual machine.
bool IsVirtualMachineModel(const CString& model);
// The kind the user is shown: the chassis code's text, or "虚拟机" for a code that needs the
// model ("01", "03") when the model names a virtual machine.
CString MachineKindOf(const CString& chassisCode, const CString& model);
