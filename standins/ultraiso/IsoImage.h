#pragma once
// A reader for the ISO 9660 images the stick is written from: the volume label and the tree of
// files and folders, by their Joliet names when the image has them (else the ISO 9660 names
// without their ";1" versions).
#include <windows.h>
#include <string>
#include <vector>

struct IsoEntry {
    std::wstring path;              // below the image's root, parts joined with "\"
    bool isFolder = false;
    unsigned long long offset = 0;  // of the file's bytes in the image
    unsigned long long size = 0;
};

struct IsoContents {
    std::wstring volumeLabel;
    std::vector<IsoEntry> entries;  // a folder comes before everything below it
    unsigned long long FileBytes() const;
};

// False with a message when the file is no ISO 9660 image this reader takes; an image whose names
// would lead outside its root (".." or a drive) is refused.
bool ReadIsoContents(const std::wstring& imagePath, IsoContents& contents, std::wstring& error);
