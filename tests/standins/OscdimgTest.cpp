// The oscdimg stand-in run as the USB maker runs it, on small trees: the image it writes read back
// through 7-Zip's library (names, sizes, contents, the boot images under "[BOOT]"), the primary
// volume's 8.3 side, the boot catalogue's platforms, the journal, the failure setting and bad input.
#include <gtest/gtest.h>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>
#include "app/util/ProcessUtil.h"
#include "standins/iso/ElToritoCatalog.h"
#include "tests/e2e/MachineHarness.h"
#include "tests/standins/DiskToolsHarness.h"
#include "tests/support/IsoListing.h"
#include "tests/support/ScratchFolder.h"

namespace {
using disktools::ScopedEnvironment;
using disktools::ToolResult;
using isolisting::IsoItem;

// A long non-ASCII file name kept at the root of the tree; the short-name test expects it as
// "____U___.TXT", and its content is read back byte for byte through the Joliet side.
const wchar_t kChineseName[] = L"此目录为U盘启动所需重要文件,请不要删除.txt";
// ISO 9660 logical sector size: volume descriptors start at sector 16, and the catalogue pointer
// counts in these sectors.
const size_t kSectorSize = 2048;

// A PE tree as the USB maker stages it, with what a builder can get wrong: a long Chinese name,
// nesting, an empty folder, an empty file, a file over 2 MB that ends inside a sector, two names
// that clash in 8.3 form and a hidden file.
struct FixtureFile {
    // Relative to the tree's root, with backslashes; it is also the key into the short-name map
    // and the path asked of ReadIsoItem.
    const wchar_t* path;
    // Written as raw bytes, so an empty string gives an empty file.
    std::string content;
    // Set on the file after it is written; such a file must show in the image only when -h is
    // given.
    bool hidden = false;
};

// The bytes differ both by position within a sector and by sector, because i>>11 changes every
// 2048 bytes. Offset 0 holds 0x00 in the first sector and 0x01 in the second (2048*7 = 0x3800, low
// byte 0, xor 1). A sector written in the wrong place or twice therefore fails the byte
// comparison.
std::string PatternBytes(size_t size)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7) ^ (i >> 11));
    return bytes;
}

std::vector<FixtureFile> PeTree()
{
    return {
        {L"boot\\boot.sdi", "boot.sdi stand-in"},
        {L"boot\\winpe.wim", PatternBytes(3 * 1024 * 1024 + 5)},
        {L"boot\\BCD", "BIOS store"},
        {L"boot\\pe.key", ""},
        {L"boot\\Fonts\\chs_boot.ttf", "chs font"},
        {L"boot\\Fonts\\chs_boot_x.ttf", "other chs font"},
        {L"boot\\zh-CN\\bootmgr.exe.mui", "mui"},
        {L"bootmgr", "bootmgr stand-in"},
        {L"EFI\\Microsoft\\Boot\\Fonts\\wgl4_boot.ttf", "wgl4 font"},
        {L"EFI\\Microsoft\\Boot\\BCD", "EFI store"},
        {L"EFI\\Boot\\bootx64.efi", "efi loader"},
        {L"EFI\\Boot\\zh-CN\\bootx64.efi.mui", "efi mui"},
        {kChineseName, "2024-05-06-7-8"},
        {L"hidden.txt", "hidden", true},
    };
}

// Everything before the last backslash, or empty for a name at the root:
// "boot\\Fonts\\chs_boot.ttf" gives "boot\\Fonts", and "boot" gives "".
std::wstring FolderOf(const std::wstring& path)
{
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// One comparable line per item, such as "boot\\BCD 10" or "boot <folder>", so that two listings
// can be compared as text.
std::wstring ItemText(const IsoItem& item)
{
    return item.path + (item.isFolder ? L" <folder>" : L" " + std::to_wstring(item.size));
}

std::vector<std::wstring> ItemTexts(const std::vector<IsoItem>& items)
{
    std::vector<std::wstring> texts;
    for (const IsoItem& item : items)
        texts.push_back(ItemText(item));
    // Sorted so that the comparison does not depend on the order in which 7-Zip or the fixture
    // lists items.
    std::sort(texts.begin(), texts.end());
    return texts;
}

std::string Narrow(const std::wstring& text)
{
    // UTF-16 to UTF-8 in two passes: the first sizes the buffer and the second fills it. It is
    // used for failure messages and by Joined.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(length, '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &bytes[0], length, nullptr, nullptr);
    return bytes;
}

std::string Joined(const std::vector<std::wstring>& lines)
{
    // Lines joined with "\n" make EXPECT_EQ print a readable diff of whole listings instead of two
    // vectors.
    std::string text;
    for (const std::wstring& line : lines)
        text += Narrow(line) + "\n";
    return text;
}

uint32_t Little32(const std::string& bytes, size_t at)
{
    // A little-endian 32-bit read, as the boot record stores the catalogue's sector. The top byte
    // is widened to uint32_t before the shift by 24, so that shift is done unsigned.
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

// The platforms of the boot catalogue: the validation entry's, then each section header's.
std::vector<int> CatalogPlatforms(const std::string& image)
{
    std::vector<int> platforms;
    // Walks the volume descriptors from sector 16, one per sector, until the set terminator (type
    // 0xFF) or the end of the image.
    for (size_t sector = 16; (sector + 1) * kSectorSize <= image.size(); ++sector) {
        const size_t at = sector * kSectorSize;
        if (static_cast<uint8_t>(image[at]) == 0xFF)
            break;
        // A boot record has type 0 and the El Torito system identifier at offset 7; every other
        // descriptor is skipped.
        if (image[at] != 0 || image.compare(at + 7, sizeof iso::kElToritoSystemId, iso::kElToritoSystemId, sizeof iso::kElToritoSystemId) != 0)
            continue;
        // Offset 71 of the boot record holds the catalogue's sector number.
        const size_t catalog = Little32(image, at + 71) * kSectorSize;
        // Byte 1 of the validation entry is the first platform, expected as 0x00 in every case
        // here.
        platforms.push_back(static_cast<uint8_t>(image[catalog + 1]));
        // Section headers start after the 32-byte validation entry and the 32-byte initial entry.
        // The step of 64 treats each section as one 32-byte header followed by one 32-byte entry.
        for (size_t header = catalog + 64; header + 64 <= catalog + kSectorSize; header += 64) {
            const uint8_t indicator = static_cast<uint8_t>(image[header]);
            // 0x90 marks a header with more to follow and 0x91 the last one. Anything else ends
            // the list, so a BIOS-only catalogue gives just {0x00}.
            if (indicator != 0x90 && indicator != 0x91)
                break;
            platforms.push_back(static_cast<uint8_t>(image[header + 1]));
            if (indicator == 0x91)
                break;
        }
    }
    return platforms;
}

// The volume labels as a reader shows them: the primary one, then the Joliet one after " / ".
std::wstring VolumeLabels(const std::string& image)
{
    std::wstring primary, joliet;
    for (size_t at = 16 * kSectorSize; at + kSectorSize <= image.size() && static_cast<uint8_t>(image[at]) != 0xFF;
         at += kSectorSize) {
        // Type 1 is the primary descriptor; its volume identifier is the 32 bytes at offsets 40 to
        // 71.
        if (image[at] == 1)
            primary.assign(image.begin() + at + 40, image.begin() + at + 72);
        // Any type-2 descriptor is read as Joliet: 16 UCS-2 characters stored big-endian in the
        // same 32 bytes.
        for (size_t i = 40; image[at] == 2 && i < 72; i += 2)
            joliet += static_cast<wchar_t>(static_cast<uint8_t>(image[at + i]) << 8 | static_cast<uint8_t>(image[at + i + 1]));
    }
    // Drops the padding blanks. An all-blank label gives npos + 1 = 0 and so an empty string.
    auto trimmed = [](std::wstring text) { return text.erase(text.find_last_not_of(L' ') + 1); };
    // With the quoted label "PE label" the expected result is "PE_LABEL / PE label": the blank
    // becomes an underscore only on the primary side.
    return trimmed(primary) + L" / " + trimmed(joliet);
}

// Names in each folder must come in Joliet order (name, ";1" for files, by UTF-16 code unit):
// readers search the listings by halves. 7-Zip lists a folder's items in their records' order.
std::wstring OutOfOrderFolders(const std::vector<IsoItem>& items)
{
    // Keyed by folder path, with the root as "".
    std::map<std::wstring, std::vector<std::wstring>> namesByFolder;
    for (const IsoItem& item : items) {
        // The boot images 7-Zip shows under "[BOOT]" come from the boot catalogue, not from folder
        // records, so no order is checked for them.
        if (item.path.rfind(L"[BOOT]", 0) == 0)
            continue;
        // For a root item rfind gives npos, and npos + 1 wraps to 0, so the whole path is the
        // name. Files get ";1" as their records hold it. For example, "chs_boot.ttf;1" must
        // precede "chs_boot_x.ttf;1" because '.' (0x2E) is below '_' (0x5F).
        namesByFolder[FolderOf(item.path)].push_back(item.path.substr(item.path.rfind(L'\\') + 1) + (item.isFolder ? L"" : L";1"));
    }
    std::wstring wrong;
    for (const auto& [folder, names] : namesByFolder) {
        // std::wstring compares wchar_t by wchar_t, which on Windows is UTF-16 code unit order.
        // Upper case therefore sorts first: "BCD;1" and "Fonts" come before "boot.sdi;1".
        if (!std::is_sorted(names.begin(), names.end()))
            wrong += L"[" + folder + L"] ";
    }
    return wrong;
}

class OscdimgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both work folders, with and without a blank, get a tools folder holding copies of the
        // built boot images. Quoted and unquoted command lines thus name images of the same
        // content.
        for (const std::wstring& work : {m_work, m_plainWork}) {
            ASSERT_TRUE(scratch::MakeFolder(work + L"\\tools"));
            for (const wchar_t* image : {L"Etfsboot.com", L"efisys.bin"}) {
                const std::wstring built = machineharness::BuildPath(std::wstring(L"standins\\bootimages\\") + image);
                ASSERT_TRUE(::CopyFileW(built.c_str(), (work + L"\\tools\\" + image).c_str(), FALSE)) << Narrow(built);
            }
        }
    }

    void MakeTree(const std::wstring& root, const std::vector<FixtureFile>& files)
    {
        // Every tree gets an "empty" folder with nothing in it, matching the name ExpectedItems
        // seeds its folder set with.
        ASSERT_TRUE(scratch::MakeFolder(root + L"\\empty"));
        for (const FixtureFile& file : files) {
            const std::wstring path = root + L"\\" + file.path;
            // For a file at the root this is the root folder itself.
            ASSERT_TRUE(scratch::MakeFolder(FolderOf(path)));
            ASSERT_TRUE(scratch::WriteBytes(path, file.content)) << Narrow(path);
            if (file.hidden)
                ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_HIDDEN);
        }
    }

    // Every item 7-Zip should show for files (hidden ones only when included), plus bootItems.
    static std::vector<std::wstring> ExpectedItems(const std::vector<FixtureFile>& files, bool withHidden,
                                                   const std::vector<IsoItem>& bootItems)
    {
        // A set, so a parent shared by many files, such as "boot", is listed once.
        std::set<std::wstring> folders{L"empty"};
        std::vector<IsoItem> items(bootItems);
        for (const FixtureFile& file : files) {
            if (file.hidden && !withHidden)
                continue;
            // The expected size is the content length; folders are added below with size 0.
            items.push_back({file.path, file.content.size(), false});
            // Adds every ancestor: "EFI\\Microsoft\\Boot\\Fonts\\wgl4_boot.ttf" yields
            // "EFI\\Microsoft\\Boot\\Fonts", "EFI\\Microsoft\\Boot", "EFI\\Microsoft" and "EFI",
            // stopping when FolderOf returns "".
            for (std::wstring folder = FolderOf(file.path); !folder.empty(); folder = FolderOf(folder))
                folders.insert(folder);
        }
        for (const std::wstring& folder : folders)
            items.push_back({folder, 0, true});
        return ItemTexts(items);
    }

    ToolResult RunOscdimg(const std::wstring& arguments) const
    {
        ToolResult run;
        // Only the tool's own path is quoted here. The arguments are passed as given, so each test
        // controls the quoting of its paths and label.
        const std::wstring line = L"\"" + machineharness::BuildPath(L"standins\\oscdimg.exe") + L"\" " + arguments;
        // The tool's captured output; the failure tests search it for their messages.
        run.output = RunProcessCaptureOutput(line.c_str(), &run.exitCode).GetString();
        return run;
    }

    std::vector<std::wstring> JournalLines() const
    {
        std::vector<std::wstring> lines;
        const std::wstring text = scratch::ReadUtf8File(m_journal);
        // Splits the journal at CRLF. A last line without CRLF is still kept, and a trailing CRLF
        // adds no empty line because start then equals the size: "a\r\nb\r\n" gives "a" and "b".
        for (size_t start = 0; start < text.size();) {
            // find returns npos once no CRLF is left; min brings that down to the text's size.
            const size_t end = std::min(text.find(L"\r\n", start), text.size());
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }

    // The USB maker's form for a PE image with the EFI loader, every path quoted.
    std::wstring PeArguments(const std::wstring& source, const std::wstring& image) const
    {
        // Two no-emulation ("e") boot entries, platform 0 for the BIOS image and EF for the EFI
        // image, then the label "PE", the tree and the image.
        return L"-m -o -u2 -h -bootdata:2#p0,e,b\"" + Bios() + L"\"#pEF,e,b\"" + Efi() + L"\" -l\"PE\" \"" + source +
               L"\" \"" + image + L"\"";
    }

    std::wstring Bios(const std::wstring& work) const { return work + L"\\tools\\Etfsboot.com"; }
    std::wstring Efi(const std::wstring& work) const { return work + L"\\tools\\efisys.bin"; }
    std::wstring Bios() const { return Bios(m_work); }
    std::wstring Efi() const { return Efi(m_work); }

    // Declared before the paths built from it, since members are initialised in declaration order.
    scratch::Folder m_root{L"varnix-oscdimg"};
    // A work folder with a blank, as a user's may have: every path is quoted.
    const std::wstring m_work = m_root / L"work dir";
    const std::wstring m_plainWork = m_root / L"work";
    const std::wstring m_journal = m_root / L"journal.txt";
    // Points the tool's journal at this fixture's file. It must stay below m_journal, whose text
    // it uses when constructed.
    ScopedEnvironment m_journalSetting{L"VARNIX_DISKTOOLS_JOURNAL", m_journal.c_str()};
    ScopedEnvironment m_noFailure{L"VARNIX_DISKTOOLS_FAIL", nullptr};
};

// One way of calling the tool and what the image must then show.
struct BootCase {
    const char* name;
    bool efi;                         // the -bootdata:2 form with the EFI image, else -b alone
    // Whether paths and label are wrapped in quotes; unquoted cases use the work folder without a
    // blank.
    bool quoted;
    bool withHidden;                  // -h given
    std::vector<std::wstring> bootItems;   // what 7-Zip shows under [BOOT], in catalogue order
    // The expected result of CatalogPlatforms: the validation entry's platform, then one per
    // section header.
    std::vector<int> platforms;
};

TEST_F(OscdimgTest, ImagesHoldTheTreeAndTheBootEntriesTheCommandLineNames)
{
    // The first case is the USB maker's own form; the others drop the EFI entry, the quotes or -h
    // one at a time.
    const std::vector<BootCase> cases = {
        {"with the EFI image, every path quoted", true, true, true,
         {L"[BOOT]\\1-Boot-NoEmul.img", L"[BOOT]\\2-Boot-NoEmul.img"}, {0x00, 0xEF}},
        {"BIOS only, every path quoted", false, true, true, {L"[BOOT]\\Boot-NoEmul.img"}, {0x00}},
        {"with the EFI image, nothing quoted (no blanks in the source)", true, false, true,
         {L"[BOOT]\\1-Boot-NoEmul.img", L"[BOOT]\\2-Boot-NoEmul.img"}, {0x00, 0xEF}},
        {"without -h: hidden files stay out", false, true, false, {L"[BOOT]\\Boot-NoEmul.img"}, {0x00}},
    };
    const std::vector<FixtureFile> tree = PeTree();
    int number = 0;
    for (const BootCase& test : cases) {
        SCOPED_TRACE(test.name);
        // Unquoted paths hold no blank.
        const std::wstring work = test.quoted ? m_work : m_plainWork;
        // number gives each case its own tree and image, so one case's output cannot pass for
        // another's.
        const std::wstring source = work + L"\\pe" + std::to_wstring(++number) + L"iso";
        MakeTree(source, tree);
        const std::wstring image = work + L"\\PE" + std::to_wstring(number) + L".iso";
        const std::wstring quote = test.quoted ? L"\"" : L"";
        const std::wstring boot = test.efi ? L"-bootdata:2#p0,e,b" + quote + Bios(work) + quote + L"#pEF,e,b" + quote +
                                                 Efi(work) + quote
                                           : L"-b" + quote + Bios(work) + quote;
        // "PE label" holds a blank and so needs quotes; the unquoted label has none.
        const std::wstring label = test.quoted ? L"\"PE label\"" : L"PELABEL";
        const std::wstring arguments = std::wstring(L"-m -o -u2 ") + (test.withHidden ? L"-h " : L"") + boot + L" -l" + label + L" " + quote + source + quote + L" " +
                                       quote + image + quote;
        const ToolResult run = RunOscdimg(arguments);
        ASSERT_EQ(0, run.exitCode) << Narrow(run.output);

        std::vector<IsoItem> bootItems;
        const std::wstring bootImages[] = {Bios(work), Efi(work)};
        // The ith [BOOT] item is checked against the ith image on the command line, BIOS then EFI;
        // a BIOS-only case takes just the first.
        for (size_t i = 0; i < test.bootItems.size(); ++i)
            bootItems.push_back({test.bootItems[i], scratch::ReadBytes(bootImages[i]).size(), false});
        std::vector<IsoItem> items;
        std::wstring error;
        ASSERT_TRUE(isolisting::ListIso(image, items, error)) << Narrow(error);
        // The whole sorted listing is compared, so an extra, missing or wrongly sized item shows
        // in the diff.
        EXPECT_EQ(Joined(ExpectedItems(tree, test.withHidden, bootItems)), Joined(ItemTexts(items)));
        EXPECT_EQ(L"", OutOfOrderFolders(items));
        EXPECT_EQ(test.quoted ? L"PE_LABEL / PE label" : L"PELABEL / PELABEL", VolumeLabels(scratch::ReadBytes(image)));

        // Each file is read back and compared byte for byte, including the empty file and the one
        // ending 5 bytes into a sector.
        for (const FixtureFile& file : tree) {
            if (file.hidden && !test.withHidden)
                continue;
            std::string bytes;
            EXPECT_TRUE(isolisting::ReadIsoItem(image, file.path, bytes, error)) << Narrow(error);
            EXPECT_TRUE(bytes == file.content) << Narrow(file.path) << ": " << bytes.size() << " bytes";
        }
        // The boot images must be stored unchanged.
        for (size_t i = 0; i < test.bootItems.size(); ++i) {
            std::string bytes;
            EXPECT_TRUE(isolisting::ReadIsoItem(image, test.bootItems[i], bytes, error)) << Narrow(error);
            EXPECT_TRUE(bytes == scratch::ReadBytes(bootImages[i])) << Narrow(test.bootItems[i]);
        }
        EXPECT_EQ(test.platforms, CatalogPlatforms(scratch::ReadBytes(image)));
    }
}

// Readers without Joliet (firmware, plain ISO 9660 drivers) see the primary volume: 8.3 names,
// unique within each folder, pointing at the same data.
TEST_F(OscdimgTest, PrimaryVolumeHoldsTheTreeUnderUniqueShortNames)
{
    const std::vector<FixtureFile> tree = PeTree();
    const std::wstring source = m_work + L"\\peiso";
    MakeTree(source, tree);
    const std::wstring image = m_work + L"\\PE.iso";
    const ToolResult run = RunOscdimg(PeArguments(source, image));
    ASSERT_EQ(0, run.exitCode) << Narrow(run.output);

    // 7-Zip reads the Joliet volume when there is one: end the descriptors before it.
    std::string bytes = scratch::ReadBytes(image);
    bool patched = false;
    for (size_t at = 16 * kSectorSize; at + kSectorSize <= bytes.size() && !patched; at += kSectorSize) {
        // Setting byte 0 of the first type-2 descriptor to 0xFF turns it into the set terminator.
        // The loop stops after that one.
        if (bytes[at] == 2 && bytes.compare(at + 1, 5, "CD001") == 0) {
            bytes[at] = static_cast<char>(0xFF);
            patched = true;
        }
    }
    ASSERT_TRUE(patched) << "no Joliet descriptor";
    const std::wstring primaryOnly = m_work + L"\\primary.iso";
    ASSERT_TRUE(scratch::WriteBytes(primaryOnly, bytes));

    // The expected short forms: upper case, at most 8 characters plus a 3-character extension, and
    // folder names cut to 8 ("MICROSOF"). "-" and extra dots show as "_", and chs_boot_x.ttf,
    // which would clash with chs_boot.ttf, is numbered "CHS_BO_1".
    const std::map<std::wstring, std::wstring> shortNames = {
        {L"boot\\boot.sdi", L"BOOT\\BOOT.SDI"},
        {L"boot\\winpe.wim", L"BOOT\\WINPE.WIM"},
        {L"boot\\BCD", L"BOOT\\BCD"},
        {L"boot\\pe.key", L"BOOT\\PE.KEY"},
        {L"boot\\Fonts\\chs_boot.ttf", L"BOOT\\FONTS\\CHS_BOOT.TTF"},
        {L"boot\\Fonts\\chs_boot_x.ttf", L"BOOT\\FONTS\\CHS_BO_1.TTF"},
        {L"boot\\zh-CN\\bootmgr.exe.mui", L"BOOT\\ZH_CN\\BOOTMGR_.MUI"},
        {L"bootmgr", L"BOOTMGR"},
        {L"EFI\\Microsoft\\Boot\\Fonts\\wgl4_boot.ttf", L"EFI\\MICROSOF\\BOOT\\FONTS\\WGL4_BOO.TTF"},
        {L"EFI\\Microsoft\\Boot\\BCD", L"EFI\\MICROSOF\\BOOT\\BCD"},
        {L"EFI\\Boot\\bootx64.efi", L"EFI\\BOOT\\BOOTX64.EFI"},
        {L"EFI\\Boot\\zh-CN\\bootx64.efi.mui", L"EFI\\BOOT\\ZH_CN\\BOOTX64_.MUI"},
        {kChineseName, L"____U___.TXT"},
        {L"hidden.txt", L"HIDDEN.TXT"},
    };
    std::vector<IsoItem> items;
    std::wstring error;
    ASSERT_TRUE(isolisting::ListIso(primaryOnly, items, error)) << Narrow(error);
    // Keyed by path, so two files sharing one short name collapse into one entry and the count
    // checked next falls short.
    std::map<std::wstring, uint64_t> sizes;
    for (const IsoItem& item : items) {
        if (!item.isFolder)
            sizes[item.path] = item.size;
    }
    // The 14 fixture files, including the hidden one because PeArguments passes -h.
    ASSERT_EQ(tree.size() + 2, sizes.size()) << Joined(ItemTexts(items));   // and the two boot images
    for (const FixtureFile& file : tree) {
        const std::wstring shortName = shortNames.at(file.path);
        EXPECT_EQ(1u, sizes.count(shortName)) << Narrow(shortName);
        EXPECT_EQ(file.content.size(), sizes[shortName]) << Narrow(shortName);
    }
    std::string wim;
    // winpe.wim is tree[1]. Reading it by its short name shows the primary records point at the
    // same data across all of its sectors.
    ASSERT_TRUE(isolisting::ReadIsoItem(primaryOnly, L"BOOT\\WINPE.WIM", wim, error)) << Narrow(error);
    EXPECT_TRUE(wim == tree[1].content);
}

TEST_F(OscdimgTest, OneTreeGivesTheSameImageEveryTime)
{
    const std::wstring source = m_work + L"\\peiso";
    MakeTree(source, PeTree());
    const std::wstring first = m_work + L"\\first.iso", second = m_work + L"\\second.iso";
    ASSERT_EQ(0, RunOscdimg(PeArguments(source, first)).exitCode);
    ASSERT_EQ(0, RunOscdimg(PeArguments(source, second)).exitCode);
    const std::string firstBytes = scratch::ReadBytes(first);
    // Over 3 MiB shows the large file went in, so the equality is not between two near-empty
    // images.
    EXPECT_GT(firstBytes.size(), 3u * 1024 * 1024);
    EXPECT_TRUE(firstBytes == scratch::ReadBytes(second));
}

TEST_F(OscdimgTest, EveryCallIsJournalledAndTheFailureSettingFailsItWithoutAnImage)
{
    const std::wstring source = m_work + L"\\peiso";
    MakeTree(source, PeTree());
    const std::wstring image = m_work + L"\\PE.iso";
    const std::wstring arguments = PeArguments(source, image);
    ASSERT_EQ(0, RunOscdimg(arguments).exitCode);
    // Deleted so that, after the failing call, the absence of an image shows that call wrote none.
    ASSERT_TRUE(::DeleteFileW(image.c_str()));
    {
        // Under this setting the next call still succeeds and the one after it exits with 1,
        // naming the setting in its output.
        ScopedEnvironment fail(L"VARNIX_DISKTOOLS_FAIL", L"oscdimg.exe:*:2");
        ASSERT_EQ(0, RunOscdimg(arguments).exitCode);
        // Deleted again so that no image from a successful run remains before the failing one.
        ASSERT_TRUE(::DeleteFileW(image.c_str()));
        const ToolResult failed = RunOscdimg(arguments);
        EXPECT_EQ(1, failed.exitCode);
        EXPECT_NE(std::wstring::npos, failed.output.find(L"VARNIX_DISKTOOLS_FAIL")) << Narrow(failed.output);
    }
    EXPECT_FALSE(scratch::Exists(image));
    // One journal line per call, in call order, as tool|exit code|arguments, including the failed
    // call.
    const std::vector<std::wstring> expected = {L"oscdimg.exe|0|" + arguments, L"oscdimg.exe|0|" + arguments,
                                                L"oscdimg.exe|1|" + arguments};
    EXPECT_EQ(Joined(expected), Joined(JournalLines()));
}

// One command line the tool must refuse, and how.
struct BadInputCase {
    const char* name;
    std::wstring arguments;   // {src}, {bios}, {efi}, {iso} stand for the paths below
    // 1 where the run fails on files, 2 where the command line itself is refused.
    int exitCode;
    const wchar_t* message;   // part of what standard error says
    bool lockWim = false;     // the big file is held open without sharing by this test
};

std::vector<std::wstring> NamesIn(const std::wstring& folder)
{
    // The names in a folder other than "." and ".."; a missing folder gives an empty list.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found = {};
    HANDLE search = ::FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (wcscmp(found.cFileName, L".") != 0 && wcscmp(found.cFileName, L"..") != 0)
            names.push_back(found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return names;
}

std::wstring Substituted(std::wstring text, const std::map<std::wstring, std::wstring>& values)
{
    // Replaces every occurrence of each key. The search resumes after the inserted value, so a
    // value holding its own key is not expanded again. "{src}\\nothing" becomes the source folder
    // followed by "\\nothing".
    for (const auto& [key, value] : values) {
        for (size_t at = text.find(key); at != std::wstring::npos; at = text.find(key, at + value.size()))
            text.replace(at, key.size(), value);
    }
    return text;
}

TEST_F(OscdimgTest, BadInputIsRefusedWithAMessageAndLeavesNoImage)
{
    const std::vector<BadInputCase> cases = {
        {"missing source folder", L"-m -o -u2 -h -b\"{bios}\" -l\"PE\" \"{src}\\nothing\" \"{iso}\"", 1,
         L"the source folder does not exist"},
        {"missing BIOS image", L"-m -o -u2 -h -b\"{bios}.gone\" -l\"PE\" \"{src}\" \"{iso}\"", 1,
         L"the boot image does not exist"},
        {"missing EFI image", L"-m -o -u2 -h -bootdata:2#p0,e,b\"{bios}\"#pEF,e,b\"{efi}.gone\" -l\"PE\" \"{src}\" \"{iso}\"",
         1, L"the boot image does not exist"},
        {"target folder missing", L"-m -o -u2 -h -b\"{bios}\" -l\"PE\" \"{src}\" \"{iso}\\..\\gone\\PE.iso\"", 1,
         L"cannot write the image"},
        {"a file that cannot be read half-way", L"-m -o -u2 -h -b\"{bios}\" -l\"PE\" \"{src}\" \"{iso}\"", 1,
         L"cannot read", true},
        {"unknown option", L"-m -o -u2 -h -q -b\"{bios}\" -l\"PE\" \"{src}\" \"{iso}\"", 2, L"does not know: -q"},
        {"-bootdata count that does not match", L"-bootdata:3#p0,e,b\"{bios}\"#pEF,e,b\"{efi}\" \"{src}\" \"{iso}\"", 2,
         L"-bootdata:3 names 2 entries"},
        {"emulated boot entry", L"-bootdata:1#p0,b\"{bios}\" \"{src}\" \"{iso}\"", 2, L"needs e (no emulation)"},
        {"no image path", L"-m -o -u2 -h -b\"{bios}\" \"{src}\"", 2, L"1 paths were given"},
    };
    const std::wstring source = m_work + L"\\peiso";
    MakeTree(source, PeTree());
    // Images go to a folder of their own, so NamesIn can show it stays empty after each refused
    // run.
    const std::wstring output = m_work + L"\\out";
    ASSERT_TRUE(scratch::MakeFolder(output));
    const std::map<std::wstring, std::wstring> paths = {
        {L"{src}", source}, {L"{bios}", Bios()}, {L"{efi}", Efi()}, {L"{iso}", output + L"\\PE.iso"}};
    for (const BadInputCase& test : cases) {
        SCOPED_TRACE(test.name);
        HANDLE lock = INVALID_HANDLE_VALUE;
        if (test.lockWim) {
            // Share mode 0 means the tool cannot open winpe.wim while this handle is open.
            lock = ::CreateFileW((source + L"\\boot\\winpe.wim").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, lock);
        }
        const ToolResult run = RunOscdimg(Substituted(test.arguments, paths));
        // Closed right after the run and before the checks, so later cases and the fixture's
        // cleanup can open the file.
        if (lock != INVALID_HANDLE_VALUE)
            ::CloseHandle(lock);
        EXPECT_EQ(test.exitCode, run.exitCode) << Narrow(run.output);
        EXPECT_NE(std::wstring::npos, run.output.find(test.message)) << Narrow(run.output);
        // Nothing may remain in the output folder. The "target folder missing" case aims outside
        // it, at a folder that does not exist.
        EXPECT_EQ(std::vector<std::wstring>(), NamesIn(output)) << "something was left behind";
    }
}
}  // namespace
