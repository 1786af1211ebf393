/*
 * Derives the two identifiers each entry carries and the primary listing order. The Joliet
 * identifier is the name as it is, plus ";1" for files, and is checked only for length. The
 * primary identifier is an uppercase 8.3 form whose clashes within one folder get numbered
 * suffixes in the children's existing order; primaryOrder then holds child indexes sorted by these
 * identifiers, while the children themselves stay where they are.
 */
#include "standins/iso/IsoNames.h"
#include <algorithm>
#include <set>

namespace iso {
namespace {
// Lowercase ASCII letters become uppercase, uppercase letters and digits stay as they are, and
// everything else, Chinese characters included, becomes '_'.
char DCharacter(wchar_t c)
{
    if (c >= L'a' && c <= L'z')
        return char(c - L'a' + 'A');
    if ((c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9'))
        return char(c);
    return '_';
}

std::string DCharacters(const std::wstring& text, size_t width)
{
    std::string result;
    for (size_t i = 0; i < text.size() && result.size() < width; ++i)
        result += DCharacter(text[i]);
    return result;
}

// Name and extension parts; folders have no extension.
void SplitName(const SourceNode& node, std::wstring& base, std::wstring& extension)
{
    // Only a file's last dot splits the name: "a.b.txt" gives base "a.b", which shortens to "A_B".
    // A folder "my.dir" becomes "MY_DIR", and ".profile" leaves an empty base that becomes "_".
    const size_t dot = node.isFolder ? std::wstring::npos : node.name.rfind(L'.');
    base = dot == std::wstring::npos ? node.name : node.name.substr(0, dot);
    extension = dot == std::wstring::npos ? std::wstring() : node.name.substr(dot + 1);
}

std::string PrimaryIdentifier(const std::string& base, const std::string& extension, bool isFolder)
{
    return isFolder ? base : base + "." + extension + ";1";
}

// The order of primary identifiers: name part, then extension, each as if padded with blanks.
bool PrimaryBefore(const SourceNode& a, const SourceNode& b)
{
    // Comparing the parts as plain strings gives the blank-padded order, because a blank sorts
    // below every d-character: "AB" comes before "AB_" either way.
    auto parts = [](const SourceNode& node) {
        const std::string& id = node.primaryId;
        const size_t dot = id.find('.');
        const size_t end = id.find(';');
        return std::make_pair(id.substr(0, dot), dot == std::string::npos ? std::string() : id.substr(dot + 1, end - dot - 1));
    };
    return parts(a) < parts(b);
}
}  // namespace

bool AssignJolietIdentifier(SourceNode& node, std::wstring& error)
{
    if (node.name.size() > kLongestJolietName) {
        error = L"a name longer than " + std::to_wstring(kLongestJolietName) + L" characters: " + node.path;
        return false;
    }
    node.jolietId = node.isFolder ? node.name : node.name + L";1";
    return true;
}

void SortInJolietOrder(std::vector<SourceNode>& entries)
{
    // Comparing the 16-bit code units as numbers gives the same order as comparing the big-endian
    // UCS-2 bytes that the image stores.
    std::sort(entries.begin(), entries.end(),
              [](const SourceNode& a, const SourceNode& b) { return a.jolietId < b.jolietId; });
}

void AssignPrimaryIdentifiers(SourceNode& folder)
{
    std::set<std::string> taken;
    for (SourceNode& child : folder.children) {
        std::wstring base, extension;
        SplitName(child, base, extension);
        std::string shortBase = DCharacters(base, 8);
        if (shortBase.empty())
            shortBase = "_";
        const std::string shortExtension = DCharacters(extension, 3);
        std::string id = PrimaryIdentifier(shortBase, shortExtension, child.isFolder);
        // Clashing names keep their place in Joliet order, so the numbers never depend on the reading order.
        for (int number = 1; taken.count(id); ++number) {
            const std::string suffix = "_" + std::to_string(number);
            // "Setup-x64.exe" and "Setup-x65.exe" both shorten to "SETUP_X6.EXE;1"; the second
            // becomes "SETUP__1.EXE;1", with the base cut so that base and suffix stay within 8
            // characters.
            id = PrimaryIdentifier(shortBase.substr(0, 8 - suffix.size()) + suffix, shortExtension, child.isFolder);
        }
        taken.insert(id);
        child.primaryId = id;
    }
    folder.primaryOrder.resize(folder.children.size());
    for (size_t i = 0; i < folder.children.size(); ++i)
        folder.primaryOrder[i] = i;
    std::stable_sort(folder.primaryOrder.begin(), folder.primaryOrder.end(), [&](size_t a, size_t b) {
        return PrimaryBefore(folder.children[a], folder.children[b]);
    });
}

std::string PrimaryVolumeLabel(const std::wstring& label)
{
    return DCharacters(label, 32);
}

std::wstring JolietVolumeLabel(const std::wstring& label)
{
    // Sixteen UTF-16 units fill the 32-byte Joliet field at two bytes each.
    return label.substr(0, 16);
}

}  // namespace iso
