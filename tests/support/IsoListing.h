#pragma once
// An ISO image as 7-Zip's library (the real 7z.dll, which reads ISO 9660, Joliet and El Torito)
// shows it: for checking what an ISO builder wrote, independently of the builder.
//   std::vector<isolisting::IsoItem> items;
//   isolisting::ListIso(L"C:\\x.iso", items, error);   // every item, folders too
//   isolisting::ReadIsoItem(L"C:\\x.iso", L"boot\\boot.sdi", bytes, error);
// Paths are as 7-Zip gives them on Windows: relative, "\" between names, the Joliet names when the
// image has a Joliet volume, ";1" removed. El Torito boot images are items under "[BOOT]":
// "[BOOT]\Boot-NoEmul.img" for a single entry, "[BOOT]\1-Boot-NoEmul.img", "[BOOT]\2-..." for
// several, in catalogue order, each as long as its entry's load size (sectors of 512 bytes).
// The library is 7z.dll of the dependency folder, or the one the environment variable
// VARNIX_SEVENZIP_DLL names.
#include <cstdint>
#include <string>
#include <vector>

namespace isolisting {

struct IsoItem {
    std::wstring path;
    uint64_t size = 0;
    bool isFolder = false;
};

// False with error set when the library cannot be loaded or does not take the file as an ISO.
bool ListIso(const std::wstring& isoPath, std::vector<IsoItem>& items, std::wstring& error);
// One item's bytes (path compared without regard to case, "/" taken as "\").
bool ReadIsoItem(const std::wstring& isoPath, const std::wstring& itemPath, std::string& bytes, std::wstring& error);

}  // namespace isolisting
