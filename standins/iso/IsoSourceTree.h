#pragma once
// The folder tree an image is made of, with the places the image gives each entry.
#include <windows.h>
#include <cstdint>
#include <string>
#include <vector>

namespace iso {

// The largest file one directory record can describe.
const uint64_t kLargestFile = 0xFFFFFFFFull;

struct SourceNode {
    std::wstring name;   // as the folder keeps it
    std::wstring path;
    bool isFolder = false;
    uint64_t size = 0;
    SYSTEMTIME time = {};   // last written, UTC
    std::vector<SourceNode> children;   // in Joliet order (see IsoNames.h)

    // Given by the names and the layout.
    std::string primaryId;              // the 8.3 identifier, ";1" included for files
    std::wstring jolietId;
    std::vector<size_t> primaryOrder;   // children's indexes in primary order
    uint32_t extent = 0;                // a file's data
    uint32_t primaryExtent = 0, primarySize = 0, jolietExtent = 0, jolietSize = 0;   // a folder's listings
    uint16_t primaryNumber = 0, jolietNumber = 0;   // a folder's place in the path tables
};

// Reads folder and everything below it (hidden entries only when asked). False with error set
// when it cannot be read or holds what an image cannot take.
bool ReadSourceTree(const std::wstring& folder, bool includeHidden, SourceNode& root, std::wstring& error);

// The time a volume is dated with: the newest entry's.
SYSTEMTIME NewestTime(const SourceNode& root);

}  // namespace iso
