// The task file for the installer inside WinPE, read back through the tests' own RC4/MD5.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "tests/app/CryptoOracle.h"
#include "tests/support/ScratchFolder.h"
#include "workflow/AutoTaskFile.h"

namespace {

// The key the writers encrypt with; the oracle gets the same key narrowed to bytes.
const wchar_t kPassword[] = L"Personal-Key";

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

class AutoTaskFileTest : public ::testing::Test {
protected:
    std::wstring TaskPath() const { return m_folder.Path() + L"\\autotask.conf"; }

    // The keys of section "task" in the order the file holds them.
    std::vector<std::wstring> KeysInOrder() const
    {
        // The section comes back as key=value strings, each ending in a NUL, with an empty string
        // after the last one; the zeroed buffer gives no keys when the file or the section is
        // missing.
        wchar_t buffer[8192] = {};
        ::GetPrivateProfileSectionW(L"task", buffer, 8192, TaskPath().c_str());
        std::vector<std::wstring> keys;
        for (const wchar_t* line = buffer; *line; line += wcslen(line) + 1) {
            const std::wstring entry = line;
            keys.push_back(entry.substr(0, entry.find(L'=')));
        }
        return keys;
    }

    std::wstring RawValue(const wchar_t* key) const
    {
        // A missing key reads as the empty default.
        wchar_t value[2048] = {};
        ::GetPrivateProfileStringW(L"task", key, L"", value, 2048, TaskPath().c_str());
        return value;
    }

    // Each value must be the oracle's encryption of the expected plain text.
    void ExpectValue(const wchar_t* key, const std::string& plain) const
    {
        // The oracle's encryption is the tests' own, so any change in the writers' encoding shows
        // up here.
        EXPECT_EQ(Narrow(RawValue(key)), oracle::EncryptedHex(plain, Narrow(kPassword))) << Narrow(key);
    }

    bool Hidden() const
    {
        const DWORD attributes = ::GetFileAttributesW(TaskPath().c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set, so without the first check a missing file
        // would count as hidden.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_HIDDEN);
    }

    scratch::Folder m_folder{L"varnix-task"};
};

TEST_F(AutoTaskFileTest, SetupTaskHoldsFiveEncryptedKeysInItsOrderAndIsHidden)
{
    AutoTaskValues values;
    values.autoValue = L"1";
    values.image = L"win10_x64.gho";
    values.index = L"4";
    ASSERT_TRUE(WriteSetupTaskFile(TaskPath().c_str(), kPassword, values));

    // A setup task writes source as net whatever the values hold, and writes index last.
    EXPECT_EQ(KeysInOrder(), (std::vector<std::wstring>{L"mode", L"auto", L"image", L"source", L"index"}));
    ExpectValue(L"mode", "setup");
    ExpectValue(L"auto", "1");
    ExpectValue(L"image", "win10_x64.gho");
    ExpectValue(L"source", "net");
    ExpectValue(L"index", "4");
    EXPECT_TRUE(Hidden());
}

TEST_F(AutoTaskFileTest, WritersKeepTheKeysTheyDoNotWrite)
{
    AutoTaskValues setup;
    setup.autoValue = L"1";
    setup.image = L"win7.gho";
    setup.index = L"3";
    ASSERT_TRUE(WriteSetupTaskFile(TaskPath().c_str(), kPassword, setup));

    // A backup over a setup task leaves that task's index; the rest is the backup's.
    AutoTaskValues backup;
    backup.autoValue = L"1";
    backup.image = TaskImagePathWithoutDrive(L"D:\\系统备份目录\\varnix_WIN7_64.GHO");
    // The drive is cut from the image path, as TaskImagePathWithoutDrive does for D:\BAK\win7.GHO
    // below.
    ASSERT_TRUE(WriteBackupTaskFile(TaskPath().c_str(), kPassword, backup));
    ExpectValue(L"mode", "backup");
    // The backup writer does not write index, so the setup task's 3 survives.
    ExpectValue(L"index", "3");
    ExpectValue(L"source", "local");
    EXPECT_TRUE(Hidden());

    // A restore writes all five again, index "1" second.
    AutoTaskValues restore;
    restore.autoValue = L"1";
    restore.image = L"\\BAK\\old.wim";
    ASSERT_TRUE(WriteRestoreTaskFile(TaskPath().c_str(), kPassword, restore));
    // A restore marks the task as setup with index 1, whatever the file held before.
    ExpectValue(L"mode", "setup");
    ExpectValue(L"index", "1");
    ExpectValue(L"image", "\\BAK\\old.wim");
    ExpectValue(L"source", "local");
}

TEST_F(AutoTaskFileTest, RestoreOnAFreshFileWritesIndexSecond)
{
    AutoTaskValues restore;
    restore.autoValue = L"1";
    restore.image = L"\\BAK\\old.wim";
    ASSERT_TRUE(WriteRestoreTaskFile(TaskPath().c_str(), kPassword, restore));
    // On a fresh file the keys appear in the order they are written, so a restore's index comes
    // second, while a setup task's index comes last.
    EXPECT_EQ(KeysInOrder(), (std::vector<std::wstring>{L"mode", L"index", L"auto", L"image", L"source"}));
}

TEST_F(AutoTaskFileTest, AnUnwritableTaskFileIsReportedAsFailed)
{
    AutoTaskValues values;
    values.autoValue = L"1";
    values.image = L"win10.gho";
    values.index = L"1";
    const std::wstring inMissingFolder = m_folder.Path() + L"\\missing\\autotask.conf";
    // The folder does not exist, so the write fails and the writer returns false.
    EXPECT_FALSE(WriteSetupTaskFile(inMissingFolder.c_str(), kPassword, values));
}

TEST_F(AutoTaskFileTest, MarkerIsEmptiedEvenWhenHiddenWithContent)
{
    const std::wstring marker = m_folder.Path() + L"\\davuzor.dat";
    ASSERT_TRUE(scratch::WriteBytes(marker, "left by an earlier run"));
    ::SetFileAttributesW(marker.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
    // A hidden, read-only marker that has content must still be emptied.
    ASSERT_TRUE(CreateEmptyMarkerFile(marker.c_str()));
    EXPECT_EQ(scratch::ReadBytes(marker), "");
}

TEST(AutoTaskPaths, MarkerPathsAndImagePaths)
{
    EXPECT_STREQ(SystemDriveMarkerPath(L"C:").GetString(), L"C:\\davuzor.dat");
    // The backup tag replaces the image's extension with _backuptag in the image's folder, and the
    // system marker is davuzor.dat at the drive root.
    EXPECT_STREQ(BackupTagMarkerPath(L"D:\\BAK\\win7.GHO").GetString(), L"D:\\BAK\\win7_backuptag");
    EXPECT_STREQ(TaskImagePathWithoutDrive(L"D:\\BAK\\win7.GHO").GetString(), L"\\BAK\\win7.GHO");
}

}  // namespace
