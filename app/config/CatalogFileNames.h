#pragma once
// The catalogue's file names all land in the download folder: none may be a device or an invalid
// name, none may be one of the program's own files there, and two records may name one file
// only when they accept the same content. Verification deletes a file that its record refuses,
// so a name that reaches another record's file (or the key file) would delete that file.
#include "classlib/CString.h"

class CVarnixApp;

// Why name cannot be a catalogue file in the download folder of app; empty when it can.
CString RefusalOfCatalogFileName(const CVarnixApp& app, const CString& name);
// After a parse: a record that names the file of a record claimed before it (the PE environments
// and the extension pack first, then the other tools, then images and their driver packs in the
// order they were read) is dropped with a log line, unless both accept the same content (the
// same digests and verify mode; a catalogue may list one image twice). A dropped image or driver
// pack leaves its list; a dropped tool keeps no name and no links.
void DropAliasedRecords(CVarnixApp& app);
