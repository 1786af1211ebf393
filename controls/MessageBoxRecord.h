#pragma once
// VarnixSim.exe may write every message box it shows to the file that VARNIX_MESSAGEBOX_RECORD
// names, so that an end-to-end test compares a box's text, type and countdown with what they
// must be (the box paints its text: no other process can read it). The product never does: only
// the simulated build allows it.
#include <windows.h>
#include "classlib/CString.h"

void AllowMessageBoxRecord();
// Appends one UTF-8 line "type=0x%08X autoclose=%d seconds=%d text=<text>" (a line break of the
// text written as \n) when allowed and the variable names a file.
void RecordMessageBox(const CString& text, UINT type, BOOL autoClose, int seconds);
