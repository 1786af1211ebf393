// The PE boot entries on described machines, with the bcdedit stand-in keeping the journal.
#include <gtest/gtest.h>
#include "disk/BootEntryTools.h"
#include "disk/PeImagePath.h"
#include "tests/disk/DiskTestSupport.h"
#include "tests/support/IniRead.h"
#include "tests/support/LogCapture.h"

using namespace disktest;
using testini::IniValue;

namespace {

// 8 October 2021, 9:05: the time-stamped copies are "_10080905".
void PinnedTime(SYSTEMTIME* time)
{
    *time = SYSTEMTIME{};
    // Seconds stay 0; month, day, hour and minute make the store copy stamp, and the year also
    // appears in the local PE marker.
    time->wYear = 2021;
    time->wMonth = 10;
    time->wDay = 8;
    time->wHour = 9;
    time->wMinute = 5;
}

// MBR disk with the active system partition M: and a data partition N:; each folder key ties a
// letter to the m_machine.Folder name the tests use for its files.
const wchar_t kMbrMachine[] = LR"(
[machine]
windows=M:\WINDOWS
[disk 0]
sizeMB=100000
style=MBR
[disk 0 partition 1]
type=0x07
active=1
offsetMB=1
sizeMB=50000
letter=M:
folder=%VARNIX_MACHINE_ROOT%\system
fs=NTFS
freeMB=20000
[disk 0 partition 2]
type=0x07
offsetMB=50001
sizeMB=49000
letter=N:
folder=%VARNIX_MACHINE_ROOT%\data
fs=NTFS
freeMB=40000
)";

// The image on a second disk: storage mode 2.
const wchar_t kTwoDiskMachine[] = LR"(
[machine]
windows=M:\WINDOWS
[disk 0]
sizeMB=100000
style=MBR
[disk 0 partition 1]
type=0x07
active=1
offsetMB=1
sizeMB=50000
letter=M:
folder=%VARNIX_MACHINE_ROOT%\system
fs=NTFS
freeMB=2000
[disk 1]
sizeMB=100000
style=MBR
[disk 1 partition 1]
type=0x07
offsetMB=1
sizeMB=90000
letter=N:
folder=%VARNIX_MACHINE_ROOT%\data
fs=NTFS
freeMB=40000
)";

// GPT disk: an ESP with no letter, which the GPT test expects to be lent one, an MSR, the system
// partition P: and the data partition Q:.
const wchar_t kGptMachine[] = LR"(
[machine]
windows=P:\WINDOWS
[disk 0]
sizeMB=100000
style=GPT
[disk 0 partition 1]
type=esp
offsetMB=1
sizeMB=100
folder=%VARNIX_MACHINE_ROOT%\esp
fs=FAT32
freeMB=60
[disk 0 partition 2]
type=msr
offsetMB=101
sizeMB=16
[disk 0 partition 3]
type=basic
offsetMB=117
sizeMB=50000
letter=P:
folder=%VARNIX_MACHINE_ROOT%\system
fs=NTFS
freeMB=20000
[disk 0 partition 4]
type=basic
offsetMB=50117
sizeMB=49000
letter=Q:
folder=%VARNIX_MACHINE_ROOT%\data
fs=NTFS
freeMB=40000
)";

// The MBR layout again under the letters X: and Y:, for the legacy system test.
const wchar_t kLegacyMachine[] = LR"(
[machine]
windows=X:\WINDOWS
[disk 0]
sizeMB=100000
style=MBR
[disk 0 partition 1]
type=0x07
active=1
offsetMB=1
sizeMB=50000
letter=X:
folder=%VARNIX_MACHINE_ROOT%\system
fs=NTFS
freeMB=20000
[disk 0 partition 2]
type=0x07
offsetMB=50001
sizeMB=49000
letter=Y:
folder=%VARNIX_MACHINE_ROOT%\data
fs=NTFS
freeMB=40000
)";

class BootEntriesTest : public ::testing::Test {
protected:
    // The clock is pinned so copies and markers get fixed names; TearDown restores it and clears
    // the image path so no test inherits an accepted image.
    void SetUp() override { SetBootEntryClock(&PinnedTime); }
    void TearDown() override
    {
        SetBootEntryClock(nullptr);
        SetPeImagePath(L"");
    }

    // Loads the machine, refreshes the inventory, finds the system partition and places the
    // image at imagePath (a path through the machine's letters).
    void Boot(const wchar_t* description, const wchar_t* systemDrive, const wchar_t* imagePath)
    {
        std::wstring error;
        // The error text is narrowed a character at a time for the failure message.
        ASSERT_TRUE(m_machine.Load(description, &error)) << std::string(error.begin(), error.end());
        m_disks.Refresh();
        theApp.m_strSystemDrive = systemDrive;
        // -1 until a partition with this letter is found; the assertion below stops the test when
        // none is.
        theApp.m_nSystemPartition = -1;
        for (INT_PTR i = 0; i < m_disks.m_arrPartitions.GetSize(); ++i) {
            if (m_disks.m_arrPartitions[i].driveLetter == systemDrive) {
                theApp.m_nSystemPartition = static_cast<int>(i);
                break;
            }
        }
        ASSERT_GE(theApp.m_nSystemPartition, 0);
        const std::wstring image = imagePath;
        // The image's folder is made first: "N:\pe\pe.wim" gives "N:\pe".
        MakeFolder(image.substr(0, image.rfind(L'\\')));
        ASSERT_TRUE(WriteUtf8File(image, L"PE image"));
        // The image is registered only once its file exists.
        SetPeImagePath(imagePath);
    }

    std::wstring Golden(const wchar_t* name) const
    {
        return ReadUtf8File(SourcePath(std::wstring(L"tests\\disk\\golden\\") + name));
    }

    MachineScope m_machine;
    ToolsScope m_tools;
    CDiskManager m_disks;
};

std::string Utf8(const std::wstring& text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The length counts the terminator, so "ab" gives 3 and a 2-byte result; 0, a failure, gives
    // an empty string.
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &result[0], length, nullptr, nullptr);
    return result;
}

TEST_F(BootEntriesTest, MbrDefaultEntryCopiesTheStoreThenMakesTheEntryTheDefault)
{
    Boot(kMbrMachine, L"M:", L"N:\\pe\\pe.wim");
    const std::wstring store = m_machine.Folder(L"system\\Boot\\BCD");
    MakeFolder(m_machine.Folder(L"system\\Boot"));
    // The store starts as a copy of the template; the older _rollback file tests that an existing
    // copy is left alone.
    ASSERT_TRUE(::CopyFileW(SourcePath(L"standins\\bcdedit\\templates\\10BCD").c_str(), store.c_str(), FALSE));
    ASSERT_TRUE(WriteUtf8File(store + L"_rollback", L"older rollback copy"));

    // Mode 0 is the default-entry mode: afterwards the store names a default.
    EXPECT_TRUE(m_disks.AddPeBootEntries(0));

    EXPECT_EQ(Utf8(m_tools.JournalText()), Utf8(Golden(L"mbr-default.journal")));
    // The stamp is the pinned clock's month, day, hour and minute, two digits each.
    EXPECT_TRUE(Exists(store + L"_10080905"));
    EXPECT_EQ(ReadUtf8File(store + L"_rollback"), L"older rollback copy");   // an older copy stays
    // boot.sdi lands in the image's folder on the data partition.
    EXPECT_TRUE(Exists(m_machine.Folder(L"data\\pe\\boot.sdi")));
    EXPECT_NE(ReadUtf8File(store).find(L"default={0DB61BC1-4B2F-4C2E-B2C2-282841C096B4}"), std::wstring::npos);
}

// Each bcdedit call is one line of the log: its command line and its exit code, said once.
TEST_F(BootEntriesTest, EachBcdeditCallIsOneLogLineWithItsExitCode)
{
    Boot(kMbrMachine, L"M:", L"N:\\pe\\pe.wim");
    const std::wstring store = m_machine.Folder(L"system\\Boot\\BCD");
    MakeFolder(m_machine.Folder(L"system\\Boot"));
    ASSERT_TRUE(::CopyFileW(SourcePath(L"standins\\bcdedit\\templates\\10BCD").c_str(), store.c_str(), FALSE));
    LogCapture log;

    EXPECT_TRUE(m_disks.AddPeBootEntries(0));

    // The journal's lines are "exit code|arguments", CR LF ended.
    const std::wstring journal = m_tools.JournalText();
    const std::wstring tool = ToolPath(L"bcdedit.exe").GetString();
    int calls = 0;
    // Splits on CR LF; text after the last CR LF is not counted.
    for (size_t start = 0, end; (end = journal.find(L"\r\n", start)) != std::wstring::npos; start = end + 2) {
        const std::wstring call = journal.substr(start, end - start);
        const size_t bar = call.find(L'|');
        ASSERT_NE(bar, std::wstring::npos) << Utf8(call);
        ++calls;
        // A journal line "0|A B" must appear in the log as the tool path, " A B exited with 0" and
        // CR LF.
        const std::wstring line = tool + L" " + call.substr(bar + 1) + L" exited with " + call.substr(0, bar) + L"\r\n";
        EXPECT_EQ(log.Count(line), 1) << Utf8(line) << log.Text();
    }
    EXPECT_GT(calls, 10);
    // "bcdedit" occurring exactly once per call means no other log line names it.
    EXPECT_EQ(log.Count("bcdedit"), calls) << log.Text();
}

TEST_F(BootEntriesTest, GptEspGetsALentLetterAndNoDefaultInOobeMode)
{
    Boot(kGptMachine, L"P:", L"Q:\\VarnixImages\\varnix10pe.wim");
    const std::wstring store = m_machine.Folder(L"esp\\EFI\\Microsoft\\Boot\\BCD");
    MakeFolder(m_machine.Folder(L"esp\\EFI\\Microsoft\\Boot"));
    ASSERT_TRUE(::CopyFileW(SourcePath(L"standins\\bcdedit\\templates\\10efibcd").c_str(), store.c_str(), FALSE));

    // Mode 1 keeps no rollback copy of the store.
    EXPECT_TRUE(m_disks.AddPeBootEntries(1));

    // The journal names the lent letter; the golden journal has it as ${ESP}.
    const std::vector<std::wstring> lent = SimulatedStorage().LentLetters();
    // Exactly one letter is lent: the ESP's.
    ASSERT_EQ(lent.size(), 1u);
    std::wstring expected = Golden(L"gpt-oobe.journal");
    // 6 is the length of "${ESP}"; each pass searches again from the start.
    for (size_t at = expected.find(L"${ESP}"); at != std::wstring::npos; at = expected.find(L"${ESP}"))
        expected.replace(at, 6, lent[0]);
    EXPECT_EQ(Utf8(m_tools.JournalText()), Utf8(expected));
    EXPECT_TRUE(Exists(store + L"_10080905"));
    EXPECT_FALSE(Exists(store + L"_rollback"));
    // The letter stays lent until the inventory ends, then leads nowhere.
    EXPECT_EQ(m_disks.m_arrPartitions[0].tempDriveLetter, CString(lent[0].c_str()));
    m_disks.RemoveTempDriveLetters();
    EXPECT_TRUE(SimulatedStorage().LentLetters().empty());
    EXPECT_TRUE(m_disks.m_arrPartitions[0].driveLetter.IsEmpty());
    // DRIVE_NO_ROOT_DIR shows the lent letter no longer maps to a volume.
    EXPECT_EQ(::GetDriveTypeW((lent[0] + L"\\").c_str()), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
}

struct EfiCase {
    const wchar_t* currentOs;
    BOOL wow64;
    bool copied;
};

class EfiFilesTest : public BootEntriesTest, public ::testing::WithParamInterface<EfiCase> {};

TEST_P(EfiFilesTest, EfiBootManagerIsReplacedOnlyFor64BitWindows7)
{
    theApp.m_strCurrentOs = GetParam().currentOs;
    theApp.m_bIsWow64 = GetParam().wow64;
    Boot(kGptMachine, L"P:", L"Q:\\pe\\pe.wim");
    // Its result is not checked; only the three boot files on the ESP are.
    m_disks.AddPeBootEntries(1);
    for (const wchar_t* file : {L"EFI\\Boot\\bootx64.efi", L"EFI\\Microsoft\\Boot\\bootmgfw.efi",
                                L"EFI\\Microsoft\\Boot\\zh-CN\\bootmgfw.efi.mui"})
        EXPECT_EQ(Exists(m_machine.Folder(std::wstring(L"esp\\") + file)), GetParam().copied) << Utf8(file);
}

// Only "WIN7" with m_bIsWow64 TRUE expects the files copied; changing the system name or the flag
// expects none.
INSTANTIATE_TEST_SUITE_P(Systems, EfiFilesTest,
                         ::testing::Values(EfiCase{L"WIN7", TRUE, true}, EfiCase{L"WIN10", TRUE, false},
                                           EfiCase{L"WIN7", FALSE, false}, EfiCase{L"WIN8", TRUE, false}));

TEST_F(BootEntriesTest, LegacySystemWritesBootIniAndMakesItsStoreEntryTheDefault)
{
    // Set before Boot so the entries go through boot.ini.
    theApp.m_bLegacyOs = TRUE;
    Boot(kLegacyMachine, L"X:", L"Y:\\pe\\pe.wim");
    const std::wstring bootIni = m_machine.Folder(L"system\\boot.ini");
    ASSERT_TRUE(WriteUtf8File(bootIni, L"[boot loader]\r\ntimeout=30\r\ndefault=multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS\r\n"
                                       L"[operating systems]\r\nmulti(0)disk(0)rdisk(0)partition(1)\\WINDOWS=\"XP\"\r\n"));

    EXPECT_TRUE(m_disks.AddPeBootEntries(1));

    EXPECT_EQ(Utf8(m_tools.JournalText()), Utf8(Golden(L"legacy-oobe.journal")));
    // Mode 1 adds the loader entry, cuts the timeout from 30 to 5 and keeps the old default.
    EXPECT_EQ(IniValue(bootIni, L"operating systems", L"C:\\waldr"), L"Varnix PE");
    EXPECT_EQ(IniValue(bootIni, L"boot loader", L"timeout"), L"5");
    EXPECT_EQ(IniValue(bootIni, L"boot loader", L"default"), L"multi(0)disk(0)rdisk(0)partition(1)\\WINDOWS");
    const DWORD hiddenSystemReadOnly = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    // boot.ini and the loader file are left hidden, system and read-only.
    EXPECT_EQ(::GetFileAttributesW(bootIni.c_str()) & hiddenSystemReadOnly, hiddenSystemReadOnly);
    EXPECT_EQ(::GetFileAttributesW(m_machine.Folder(L"system\\waldr").c_str()) & hiddenSystemReadOnly, hiddenSystemReadOnly);
    EXPECT_TRUE(Exists(m_machine.Folder(L"system\\boot\\bootmgr")));
    EXPECT_FALSE(Exists(m_machine.Folder(L"system\\boot.ini_rollback")));
    // No time-stamped copy of the private store.
    EXPECT_FALSE(Exists(m_machine.Folder(L"system\\boot\\bcd_10080905")));

    // As the default entry: "default" names the loader and boot.ini keeps a rollback copy.
    m_tools.ClearJournal();
    ::SetFileAttributesW(bootIni.c_str(), FILE_ATTRIBUTE_NORMAL);
    // The first pass left boot.ini read-only, so its attributes were reset before this second
    // write.
    EXPECT_TRUE(m_disks.AddBootIniEntry(L"X:", 0));
    EXPECT_EQ(IniValue(bootIni, L"boot loader", L"default"), L"C:\\waldr");
    EXPECT_TRUE(Exists(m_machine.Folder(L"system\\boot.ini_rollback")));

    // Removing it drops the entry but keeps "default" and "timeout".
    EXPECT_TRUE(m_disks.RemoveBootIniEntry(L"X:"));
    EXPECT_EQ(IniValue(bootIni, L"operating systems", L"C:\\waldr"), L"");
    EXPECT_EQ(IniValue(bootIni, L"boot loader", L"default"), L"C:\\waldr");
    // The loader file is removed with the entry.
    EXPECT_FALSE(Exists(m_machine.Folder(L"system\\waldr")));
}

TEST_F(BootEntriesTest, StorageMode2AddsTheBackupEntryWhichBecomesTheDefault)
{
    theApp.m_nStorageMode = 2;
    Boot(kTwoDiskMachine, L"M:", L"N:\\VarnixImages\\varnix10pe.wim");
    MakeFolder(m_machine.Folder(L"system\\Boot"));
    ASSERT_TRUE(::CopyFileW(SourcePath(L"standins\\bcdedit\\templates\\10BCD").c_str(),
                            m_machine.Folder(L"system\\Boot\\BCD").c_str(), FALSE));

    EXPECT_TRUE(m_disks.AddPeBootEntries(0));

    EXPECT_EQ(Utf8(m_tools.JournalText()), Utf8(Golden(L"mbr-storage-mode-2.journal")));
    // In storage mode 2 the image and boot.sdi are copied into the system partition's boot folder.
    EXPECT_TRUE(Exists(m_machine.Folder(L"system\\boot\\varnix10pe.wim")));
    EXPECT_TRUE(Exists(m_machine.Folder(L"system\\boot\\boot.sdi")));
}

TEST_F(BootEntriesTest, LocalPeInstallAndRemoval)
{
    Boot(kMbrMachine, L"M:", L"N:\\VarnixImages\\varnix10pe.wim");
    MakeFolder(m_machine.Folder(L"system\\Boot"));
    ASSERT_TRUE(::CopyFileW(SourcePath(L"standins\\bcdedit\\templates\\10BCD").c_str(),
                            m_machine.Folder(L"system\\Boot\\BCD").c_str(), FALSE));

    EXPECT_TRUE(m_disks.InstallLocalPe());
    // The marker holds the pinned time joined by hyphens, with hour and minute unpadded.
    EXPECT_EQ(ReadUtf8File(m_machine.Folder(L"system\\boot\\localpevarnix")), L"2021-10-08-9-5");
    EXPECT_TRUE(Exists(m_machine.Folder(L"system\\boot\\varnix10pe.wim")));

    EXPECT_TRUE(m_disks.RemovePeBootEntries());
    // The journal was not cleared, so the golden file covers both install and removal.
    EXPECT_EQ(Utf8(m_tools.JournalText()), Utf8(Golden(L"local-pe.journal")));
    EXPECT_FALSE(Exists(m_machine.Folder(L"system\\boot\\localpevarnix")));
    EXPECT_FALSE(Exists(m_machine.Folder(L"system\\boot\\varnix10pe.wim")));
}

struct FailureCase {
    const wchar_t* failOn;   // the bcdedit call that fails
    // Journal lines expected when that call fails: 5, 6 or 14 in the cases below.
    int callsMade;
};

class FailedStepTest : public BootEntriesTest, public ::testing::WithParamInterface<FailureCase> {};

// A step that fails ends the entry: nothing after it runs, no rollback copy, no default, and
// the caller learns of it.
TEST_P(FailedStepTest, EndsTheEntryAndReportsIt)
{
    Boot(kMbrMachine, L"M:", L"N:\\pe\\pe.wim");
    MakeFolder(m_machine.Folder(L"system\\Boot"));
    ASSERT_TRUE(::CopyFileW(SourcePath(L"standins\\bcdedit\\templates\\10BCD").c_str(),
                            m_machine.Folder(L"system\\Boot\\BCD").c_str(), FALSE));
    ::SetEnvironmentVariableW(L"VARNIX_BCDEDIT_FAIL", GetParam().failOn);

    // The environment variable set just before picks the call to fail; AddPeBootEntries must then
    // report false.
    EXPECT_FALSE(m_disks.AddPeBootEntries(0));

    const std::wstring journal = m_tools.JournalText();
    int calls = 0;
    // Each journal line ends in LF, so counting them counts calls.
    for (wchar_t c : journal)
        calls += c == L'\n';
    EXPECT_EQ(calls, GetParam().callsMade) << Utf8(journal);
    EXPECT_EQ(journal.find(L"/default"), std::wstring::npos);
    EXPECT_FALSE(Exists(m_machine.Folder(L"system\\Boot\\BCD_rollback")));
}

INSTANTIATE_TEST_SUITE_P(Steps, FailedStepTest,
                         ::testing::Values(FailureCase{L"ramdisksdipath", 5}, FailureCase{L"/application OSLOADER", 6},
                                           FailureCase{L"/timeout", 14}));

TEST_F(BootEntriesTest, ImageNamesThatCouldLeaveTheirFolderAreRefused)
{
    // Refused: a path climbing out with "..", one with a quote, one ending in "..", and one with
    // no file name.
    for (const wchar_t* path : {L"N:\\pe\\..\\..\\x.wim", L"N:\\pe\\a\".wim", L"N:\\pe\\..", L"N:\\pe\\"}) {
        SetPeImagePath(path);
        EXPECT_FALSE(HasPeImagePath()) << Utf8(path);
    }
    theApp.m_strDownloadDir = L"N:\\Images";
    SetPeImagePath(L"pe\\x.wim");
    // A relative path is joined to m_strDownloadDir: "N:\Images" and "pe\x.wim" give drive N:,
    // folder Images\pe and file x.wim.
    EXPECT_EQ(g_PeImageDrive, CString(L"N:"));
    EXPECT_EQ(g_PeImageFolder, CString(L"Images\\pe"));
    EXPECT_EQ(g_PeImageFile, CString(L"x.wim"));

    // Without an accepted image nothing reaches bcdedit.
    SetPeImagePath(L"N:\\pe\\..\\x.wim");
    EXPECT_FALSE(m_disks.AddPeBootEntries(1));
    // Refusal happens before any tool runs, so the journal stays empty.
    EXPECT_TRUE(m_tools.JournalText().empty());
}

TEST(StoreCopyStampTest, PadsEveryField)
{
    SetBootEntryClock([](SYSTEMTIME* time) {
        *time = SYSTEMTIME{};
        time->wMonth = 1;
        time->wDay = 11;
        time->wHour = 1;
        time->wMinute = 5;
    });
    const CString first = StoreCopyStamp();
    SetBootEntryClock([](SYSTEMTIME* time) {
        *time = SYSTEMTIME{};
        time->wMonth = 11;
        time->wDay = 1;
        time->wHour = 11;
        time->wMinute = 5;
    });
    const CString second = StoreCopyStamp();
    SetBootEntryClock(nullptr);
    // Every field is two digits, month first: month 1, day 11, hour 1, minute 5 give _01110105,
    // and the swapped values give _11011105.
    EXPECT_EQ(first, CString(L"_01110105"));
    EXPECT_EQ(second, CString(L"_11011105"));
}

}  // namespace
