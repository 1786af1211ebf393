#pragma once
// The identifiers an entry gets in each volume and the order entries take in a listing.
//   primary: 8.3 in upper case d-characters (A-Z, 0-9, _), others replaced by "_", made unique
//            within the folder by a number at the end of the name part; files end with ";1".
//   Joliet:  the name as it is, in UCS-2; files end with ";1".
#include <string>
#include <vector>
#include "standins/iso/IsoSourceTree.h"

namespace iso {

// The longest name a Joliet record holds (a record is at most 255 bytes).
const size_t kLongestJolietName = 107;

// False with error set when the name does not fit a Joliet record.
bool AssignJolietIdentifier(SourceNode& node, std::wstring& error);
// Orders entries by their Joliet identifiers, as Joliet listings must be.
void SortInJolietOrder(std::vector<SourceNode>& entries);
// Gives folder's children their 8.3 identifiers and folder its primary order.
void AssignPrimaryIdentifiers(SourceNode& folder);

// The volume label on each side: d-characters, 32 at most; the text itself, 16 at most.
std::string PrimaryVolumeLabel(const std::wstring& label);
std::wstring JolietVolumeLabel(const std::wstring& label);

}  // namespace iso
