#pragma once
// The UD pack of the stand-ins: a zip archive of the files a UD area holds, by their paths in it
// ("boot/grub/menu.lst", "grldr", ...). fbinst loads it whole into a UD area or extracts members.
#include <string>
#include <vector>

struct UdPackMember {
    std::wstring name;   // with "/" between folders
    bool folder = false;
    std::string bytes;
};

// False when the file cannot be read or is no zip archive.
bool ReadUdPack(const std::wstring& path, std::vector<UdPackMember>& members);
// Writes a member below folder; false when it cannot (a name leaving the folder is refused).
bool WriteUdPackMember(const UdPackMember& member, const std::wstring& folder);
// "boot/*": every member below "boot/"; anything else: the member of that name (case ignored).
bool MemberMatches(const UdPackMember& member, const std::wstring& pattern);
