#pragma once
// What the simulated build notes of every message box it shows, so that an end-to-end test can
// compare the box with what it must be: the texts a user reads are painted, not readable from
// outside. When the environment variable VARNIX_MESSAGE_BOX_JOURNAL names a file, each box
// appends one UTF-8 line before it shows: type in hex, auto-close flag, seconds and text, split
// by tabs, with the text's backslashes, CR and LF written as \\, \r and \n ("0x24\t1\t10\t...\r\n").
#include "controls/MessageBoxAnswers.h"

// Called once by the simulated build; the product never writes a journal.
void AllowMessageBoxJournal();
// Used by ShowMyMessageBox.
void NoteMessageBoxInJournal(const MessageBoxRequest& request);
