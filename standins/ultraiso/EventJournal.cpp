/*
 * Writes one "<tool>|event|<what>" line to the disk tools' journal.
 */
#include "standins/ultraiso/EventJournal.h"
#include "standins/disktools/ToolCall.h"

void JournalEvent(const std::wstring& toolName, const std::wstring& what)
{
    AppendJournalLine(toolName + L"|event|" + what);
}
