#pragma once
// The sizes the making modes lay a stick out by: each catalogue file's size in MB as a double,
// added to whole-MB constants, and cut to whole MB only at the end.
#include "app/config/CatalogRecords.h"

// The local file's size in MB (0 for a file never opened).
double RecordSizeMb(const COnlinefileinfo& record);
// A sum of such sizes cut toward zero to whole MB.
int WholeMb(double sizeMb);
