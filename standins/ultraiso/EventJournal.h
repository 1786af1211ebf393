#pragma once
// The automation the write window receives, journalled as it happens: one UTF-8 line
// "<tool file name>|event|<what>" each, in the disk tools' journal (VARNIX_DISKTOOLS_JOURNAL).
#include <string>

void JournalEvent(const std::wstring& toolName, const std::wstring& what);
