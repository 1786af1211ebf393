// The boot tree of a PE environment laid out for its ISO: which files land where for each PE
// record, with and without the EFI loader, and when the staging fails. The tools folder holds
// small files named as the real stores and boot files, each holding its own name.
#include <gtest/gtest.h>
#include <windows.h>
#include <shlwapi.h>
#include <string>
#include <vector>
#include "app/VarnixApp.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/Utf8Text.h"
#include "usbmaker/UsbMaker.h"
#include "workflow/VerificationPaths.h"

using testtext::Utf8;

namespace {

// SetUp writes these into the work folder's tools folder, each holding its own name in UTF-8, so a
// content check tells which source file landed where; 832bcd is written per case instead.
const wchar_t* const kToolFiles[] = {L"7bcd",          L"8bcd",         L"10bcd",        L"8efibcd",
                                     L"10efibcd",      L"boot.sdi",     L"wgl4_boot.ttf", L"chs_boot.ttf",
                                     L"bootmgr",       L"bootmgr.exe.mui", L"bootmgfw.efi", L"bootmgfw.efi.mui"};

// Where each file of a full staging lands, and what it holds (the tool file's name, or the PE
// image's bytes).
struct Landing {
    const wchar_t* path;
    const char* content;   // null: only its presence is checked
};
// boot\OEMpe.key follows the key file name given to SetPePaths in SetUp; only its presence is
// checked.
const Landing kBiosLandings[] = {
    {L"boot\\boot.sdi", "boot.sdi"},
    {L"Boot\\Fonts\\wgl4_boot.ttf", "wgl4_boot.ttf"},
    {L"Boot\\Fonts\\chs_boot.ttf", "chs_boot.ttf"},
    {L"bootmgr", "bootmgr"},
    {L"Boot\\zh-CN\\bootmgr.exe.mui", "bootmgr.exe.mui"},
    {L"boot\\OEMpe.key", nullptr},
};
// Expected only when the EFI loader is staged, that is when EFI is asked for and a BIOS store was
// found.
const Landing kEfiLandings[] = {
    {L"EFI\\Microsoft\\Boot\\Fonts\\wgl4_boot.ttf", "wgl4_boot.ttf"},
    {L"EFI\\Microsoft\\Boot\\Fonts\\chs_boot.ttf", "chs_boot.ttf"},
    {L"EFI\\Boot\\bootx64.efi", "bootmgfw.efi"},
    {L"EFI\\Boot\\zh-CN\\bootx64.efi.mui", "bootmgfw.efi.mui"},
};

class PeIsoStagingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::wstring tools = m_work.Path() + L"\\tools\\";
        ::CreateDirectoryW(tools.c_str(), nullptr);
        for (const wchar_t* name : kToolFiles)
            ASSERT_TRUE(scratch::WriteBytes(tools + name, Utf8(name)));
        ::CreateDirectoryW(m_downloads.Path().c_str(), nullptr);
        CVarnixApp& app = theApp;
        // Indices 0 to 2 of m_saved are what TearDown restores, in this order.
        m_saved = {app.m_strWorkDir, app.m_strDownloadDir, app.m_strOemPrefix};
        app.m_strWorkDir = m_work.Path().c_str();
        app.m_strDownloadDir = m_downloads.Path().c_str();
        app.m_strOemPrefix = L"OEM";
        SetPePaths(m_downloads.Path().c_str(), L"OEMpe.key", L"key", L"password", L"");
        app.m_arrPeRecords.RemoveAll();
        // Five records, OEM0pe to OEM4pe with images pe0.wim to pe4.wim, so a case's record number
        // is both the array index and the digit in the names.
        for (int i = 0; i < 5; ++i) {
            COnlinefileinfo record;
            record.section.Format(L"OEM%dpe", i);
            record.fileName.Format(L"pe%d.wim", i);
            app.m_arrPeRecords.Add(record);
        }
    }
    void TearDown() override
    {
        CVarnixApp& app = theApp;
        app.m_strWorkDir = m_saved[0];
        app.m_strDownloadDir = m_saved[1];
        app.m_strOemPrefix = m_saved[2];
        // The records are cleared, not restored.
        app.m_arrPeRecords.RemoveAll();
    }

    void Download(int record)
    {
        // The text names the record, so the staged copy shows which image was taken.
        ASSERT_TRUE(scratch::WriteBytes(m_downloads.Path() + L"\\" + std::wstring(theApp.m_arrPeRecords[record].fileName),
                                        "pe image " + std::to_string(record)));
    }

    std::string Content(const std::wstring& relative) { return scratch::ReadBytes(m_stage.Path() + L"\\" + relative); }
    bool Exists(const std::wstring& relative) { return ::PathFileExistsW((m_stage.Path() + L"\\" + relative).c_str()) != FALSE; }

    scratch::Folder m_work{L"varnix-staging-work"};
    scratch::Folder m_downloads{L"varnix-staging-downloads"};
    scratch::Folder m_stage{L"varnix-staging-tree"};
    std::vector<CString> m_saved;
};

struct StagingCase {
    const char* name;
    int record;
    BOOL withEfi;
    bool downloaded;
    bool with832Store;
    BOOL staged;
    const char* biosStore;   // what Boot\BCD holds; null: no store
    const char* efiStore;    // what EFI\Microsoft\Boot\BCD holds; null: none
};

TEST_F(PeIsoStagingTest, EachRecordGetsItsStoresAndTheEfiLoaderOnlyWhenAsked)
{
    // Staging reports failure whenever a store it needs is missing, even when the BIOS store was
    // placed: record 0 with EFI places 7bcd yet returns FALSE, and record 3 places a store only
    // when 832bcd exists.
    const StagingCase cases[] = {
        {"record 2 with EFI", 2, TRUE, true, false, TRUE, "10bcd", "10efibcd"},
        {"record 1 with EFI", 1, TRUE, true, false, TRUE, "8bcd", "8efibcd"},
        {"record 0 without EFI", 0, FALSE, true, false, TRUE, "7bcd", nullptr},
        {"record 0 has no EFI store", 0, TRUE, true, false, FALSE, "7bcd", nullptr},
        {"record 3 without its store", 3, FALSE, true, false, FALSE, nullptr, nullptr},
        {"record 3 with its store", 3, FALSE, true, true, TRUE, "832bcd", nullptr},
        {"record 3 has no EFI store", 3, TRUE, true, true, FALSE, "832bcd", nullptr},
        {"record 4 has no stores", 4, FALSE, true, false, FALSE, nullptr, nullptr},
        {"a record not downloaded", 2, TRUE, false, false, FALSE, nullptr, nullptr},
    };
    for (const StagingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree is emptied and recreated each case, so files left by an earlier case count for
        // nothing.
        scratch::RemoveTree(m_stage.Path());
        ::CreateDirectoryW(m_stage.Path().c_str(), nullptr);
        const std::wstring image = m_downloads.Path() + L"\\" + std::wstring(theApp.m_arrPeRecords[c.record].fileName);
        ::DeleteFileW(image.c_str());
        if (c.downloaded)
            Download(c.record);
        // 832bcd is removed before every case and written back only when the case asks for it.
        const std::wstring store832 = m_work.Path() + L"\\tools\\832bcd";
        ::DeleteFileW(store832.c_str());
        if (c.with832Store) {
            ASSERT_TRUE(scratch::WriteBytes(store832, "832bcd"));
        }

        CUsbMaker page;
        EXPECT_EQ(c.staged, page.StagePeIsoFiles(c.record, m_stage.Path().c_str(), c.withEfi));
        if (!c.downloaded) {
            EXPECT_FALSE(Exists(L"boot"));   // nothing staged at all
            continue;
        }
        // The PE image lands under boot with its own file name.
        EXPECT_EQ("pe image " + std::to_string(c.record),
                  Content(L"boot\\" + std::wstring(theApp.m_arrPeRecords[c.record].fileName)));
        for (const Landing& landing : kBiosLandings) {
            EXPECT_TRUE(Exists(landing.path)) << Utf8(landing.path);
            if (landing.content) {
                EXPECT_EQ(landing.content, Content(landing.path)) << Utf8(landing.path);
            }
        }
        // A case with no store expects the store path to read as empty.
        EXPECT_EQ(c.biosStore ? c.biosStore : "", Content(L"Boot\\BCD"));
        EXPECT_EQ(c.efiStore ? c.efiStore : "", Content(L"EFI\\Microsoft\\Boot\\BCD"));
        // For example, record 0 with EFI has 7bcd, so the loader files land even though there is
        // no EFI store and staging returns FALSE.
        const bool efiLoader = c.withEfi && c.biosStore;
        for (const Landing& landing : kEfiLandings) {
            EXPECT_EQ(efiLoader, Exists(landing.path)) << Utf8(landing.path);
        }
    }
}

TEST_F(PeIsoStagingTest, AnEarlierBootSdiIsKeptAndTheOtherBootFilesAreReplaced)
{
    // A boot.sdi already in place keeps its old text, while bootmgr takes the tool file's content.
    Download(2);
    ::CreateDirectoryW((m_stage.Path() + L"\\boot").c_str(), nullptr);
    ASSERT_TRUE(scratch::WriteBytes(m_stage.Path() + L"\\boot\\boot.sdi", "older sdi"));
    ASSERT_TRUE(scratch::WriteBytes(m_stage.Path() + L"\\bootmgr", "older bootmgr"));
    CUsbMaker page;
    EXPECT_TRUE(page.StagePeIsoFiles(2, m_stage.Path().c_str(), FALSE));
    EXPECT_EQ("older sdi", Content(L"boot\\boot.sdi"));
    EXPECT_EQ("bootmgr", Content(L"bootmgr"));
}

}  // namespace
