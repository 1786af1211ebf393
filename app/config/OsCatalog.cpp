// The catalogue's link table, the recommendation that fills the two category lists, and the
// fixed list of PE-environment records.
#include "app/VarnixApp.h"

namespace {
// One row of the recommendation: the order and state of the seven categories used for both lists,
// the caption returned, and the PE record index chosen.
struct RecommendationCase {
    struct Entry {
        LPCWSTR versionAndBitness;   // the id less its list letter
        int state;
    };
    Entry categories[7];
    LPCWSTR caption;
    int peIndex;
};

const RecommendationCase kEfiCase = {
    {{L"win1064", 1}, {L"win864", 0}, {L"win764", 0}, {L"win732", 2}, {L"win1032", 2}, {L"win832", 2}, {L"xp", 2}},
    L"WIN10 64位", 2};
const RecommendationCase kLargeMemoryWin10Case = {
    {{L"win1064", 1}, {L"win764", 0}, {L"win864", 0}, {L"win732", 0}, {L"win1032", 0}, {L"win832", 0}, {L"xp", 2}},
    L"WIN10 64位", 2};
const RecommendationCase kLargeMemoryCase = {
    {{L"win764", 1}, {L"win1064", 0}, {L"win864", 0}, {L"win732", 0}, {L"win1032", 0}, {L"win832", 0}, {L"xp", 0}},
    L"WIN7 64位", 2};
const RecommendationCase kSmallMemoryCase = {
    {{L"win732", 1}, {L"xp", 0}, {L"win832", 0}, {L"win1032", 0}, {L"win764", 0}, {L"win1064", 0}, {L"win864", 0}},
    L"WIN7 32位", 0};

// EFI wins over memory. Otherwise 3000 MB or less picks the small case, so 2 GiB (2048 MB) is
// small while 3 GiB (3072 MB) and more go to a large case; the OS name comparison is exact and
// case-sensitive.
const RecommendationCase& PickRecommendationCase(const CString& currentOs, ULONGLONG memoryBytes, BOOL efi)
{
    if (efi)
        return kEfiCase;
    const double memoryMb = static_cast<double>(memoryBytes) / 1024.0 / 1024.0;
    if (memoryMb <= 3000.0)
        return kSmallMemoryCase;
    if (currentOs == L"WIN10" || currentOs == L"WIN8" || currentOs == L"WIN8.1")
        return kLargeMemoryWin10Case;
    return kLargeMemoryCase;
}
}  // namespace

int CVarnixApp::AddFileLink(const CFileLinkInfo& link)
{
    // A link already in the table with the same type and a URL equal ignoring case is reused, so
    // records sharing a mirror share one index.
    for (INT_PTR i = 0; i < m_arrLinks.GetSize(); ++i) {
        const CFileLinkInfo& known = m_arrLinks[i];
        if (known.type == link.type && known.url.CompareNoCase(link.url) == 0)
            return static_cast<int>(i);
    }
    CFileLinkInfo copy = link;
    return static_cast<int>(m_arrLinks.Add(copy));
}

CString CVarnixApp::SelectRecommendedOs(const CString& currentOs, ULONGLONG memoryBytes, BOOL efi)
{
    m_arrMsdnCategories.RemoveAll();
    m_arrDiyCategories.RemoveAll();
    m_nPeIndex = 2;

    const RecommendationCase& chosen = PickRecommendationCase(currentOs, memoryBytes, efi);
    for (const RecommendationCase::Entry& entry : chosen.categories) {
        // The same entries fill both lists: "m" plus "win764" gives "mwin764" in the first list,
        // "f" gives "fwin764" in the second, each with the same state.
        COsCatInfo category(CString(L"m") + entry.versionAndBitness, entry.state);
        m_arrMsdnCategories.Add(category);
    }
    for (const RecommendationCase::Entry& entry : chosen.categories) {
        COsCatInfo category(CString(L"f") + entry.versionAndBitness, entry.state);
        m_arrDiyCategories.Add(category);
    }
    m_nPeIndex = chosen.peIndex;
    return chosen.caption;
}

void CVarnixApp::BuildPeEnvironmentList()
{
    struct PeName {
        LPCWSTR name;
        LPCWSTR bitness;
    };
    static const PeName kPeNames[] = {{L"7pe", L"32"}, {L"8pe", L"64"}, {L"10pe", L"64"}, {L"832pe", L"32"}};

    // One record is reused: each Add stores a copy, so fields set for one entry carry over to the
    // next unless they are set again.
    COnlinefileinfo record;
    record.ext = L"wim";
    record.index = 1;
    record.driverIndex = -1;
    record.isPe = 1;
    record.verify = 1;
    for (const PeName& pe : kPeNames) {
        record.section = m_strOemPrefix + pe.name;
        record.fileName = m_strOemPrefix + pe.name + L".wim";
        record.bitness = pe.bitness;
        m_arrPeRecords.Add(record);
    }
    // The boot helper comes from the tools archive, not from the server.
    record.section = m_strOemPrefix + L"ud";
    record.title = record.section;
    record.fileName = L"iwll.dat";
    // This last entry also keeps ext "wim", isPe 1, index 1 and the loop's last bitness; verify is
    // 0 for it alone.
    record.verify = 0;
    record.localDir = m_strWorkDir + L"\\tools";
    m_arrPeRecords.Add(record);
}
