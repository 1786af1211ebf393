#pragma once
// The download folder's info files ("softinfo.ini" and the dated text file) and the shortcuts
// to the program's copy there. The operations themselves are members of CVarnixApp.
#include <windows.h>

// Where WriteDownloadDirInfo takes the local time from; a test pins it. Null: GetLocalTime.
typedef void (*LocalTimeSource)(SYSTEMTIME* time);
void SetDownloadInfoClock(LocalTimeSource source);

// Name of the text file that gains one dated line each time the folder is prepared.
extern const wchar_t kDownloadDirNoteName[];

// COM for the calling thread and the buffer that receives a shortcut's path, around CreateLink.
class ShortcutLinkHelper {
public:
    ShortcutLinkHelper();
    ~ShortcutLinkHelper();
    ShortcutLinkHelper(const ShortcutLinkHelper&) = delete;
    ShortcutLinkHelper& operator=(const ShortcutLinkHelper&) = delete;

    enum { PathUnits = MAX_PATH };
    wchar_t* linkPath;        // PathUnits units: the path of the shortcut made

private:
    bool m_bComInitialised;
};

// A shortcut to target in folder, named name (or after the target when name is null); ".lnk"
// is added unless the name already ends so. FALSE when the target is missing or no shell link
// object could be made; the save itself is not checked.
BOOL CreateLink(ShortcutLinkHelper& helper, LPCWSTR target, LPCWSTR folder, LPCWSTR name);
// TRUE when folder exists as a folder or could be created.
BOOL CreateLinkDirectory(LPCWSTR folder);
// Copies source into destination with every "/" turned into "\"; returns how many were turned.
int SlashesToBackslashes(LPCWSTR source, wchar_t* destination);
