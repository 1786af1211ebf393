#pragma once
// Drive letters lent to partitions that have none, by "disk:partition" key.
#include "classlib/CString.h"

// The first of C: to Z: that leads nowhere, or an empty text. A and B are never lent.
CString FindFreeDriveLetter();
// Splits "disk:partition" into its two numbers; false for anything but two decimal numbers
// without leading zeros, the partition number not 0.
bool SplitPartitionKey(const CString& key, CString& diskText, CString& partitionText);
// Maps a free letter to the partition; the letter, or an empty text when none could be mapped.
CString DefinePartitionDriveLetter(const CString& key);
// Removes the mapping of letter to the partition; FALSE when there was none or the key is bad.
BOOL RemovePartitionDriveLetter(const CString& key, const CString& letter);
