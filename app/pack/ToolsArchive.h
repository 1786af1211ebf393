#pragma once
// Unpacking the tools archive into the work folder at start-up. 7-Zip's library (7z.dll, carried
// as a resource) does the decoding through our client of its interfaces (SevenZipClient).
#include "app/pack/ResourceFile.h"
#include "classlib/CString.h"

// A 7z archive in memory, extracted with the library at the given path.
class CResourceP7z : public CResourceFile {
public:
    explicit CResourceP7z(const CString& libraryPath) : m_strLibraryPath(libraryPath) {}
    ~CResourceP7z() override = default;

    const CString& LibraryPath() const { return m_strLibraryPath; }
    // Up to five attempts, each from the first item; TRUE when one of them extracted every item.
    // The archive is not encrypted, so the password goes unused.
    BOOL ExtractAll(const CString& outputFolder, const CString& password);

private:
    CString m_strLibraryPath;
};

// ---------------------------------------------------------------------------------------------
// The extraction at start-up.

// Thread procedure (argument: the application object); unpacks into its work folder. Returns 0.
unsigned __stdcall ExtractToolsThreadProc(void* app);
// Writes the program's 7-Zip library into workFolder as "7z.dll", unpacks the tools archive
// there, and deletes the library again. TRUE when everything was unpacked.
BOOL ExtractToolsArchive(const CString& workFolder);
// The same with the library's and the archive's bytes already loaded; nothing is written when
// either holds no data.
BOOL ExtractArchiveWithLibrary(const CString& workFolder, const CResourceFile& library, CResourceP7z& archive);
