// Only web links reach the browser, and the fallback command line keeps the link in quotes.
// No test here opens a browser: links that would be handed on are only checked, not opened.
#include <gtest/gtest.h>
#include <windows.h>
#include <string>
#include "app/util/ShellUtil.h"
#include "tests/support/ScratchFolder.h"

namespace {

// Copies a CString into std::wstring so that EXPECT_EQ can compare and print it.
std::wstring ToWide(const CString& text)
{
    return std::wstring(text.GetString(), text.GetLength());
}

TEST(ShellUtilTest, OnlyHttpAndHttpsLinksAreBrowsable)
{
    const struct {
        const wchar_t* url;
        bool browsable;
    } cases[] = {
        {L"http://example.com/faq", true},
        {L"https://example.com/", true},
        {L"HTTPS://EXAMPLE.COM/", true},
        {L"file:///C:/Windows/notepad.exe", false},
        {L"C:\\Windows\\notepad.exe", false},
        {L"javascript:alert(1)", false},
        {L"httpx://example.com", false},
        {L"http:/example.com", false},
        {L"", false},
        {nullptr, false},
        {L"http://example.com/\" --some-switch", false},
        {L"http://example.com/\r\nx", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.browsable, IsBrowsableLink(c.url)) << (c.url ? c.url : L"(null)");
}

// What OpenUrlInBrowser hands on: a link without a scheme is a web address; empty: refused.
TEST(ShellUtilTest, LinkWithoutASchemeIsTakenAsHttp)
{
    const struct {
        const wchar_t* url;
        const wchar_t* handedOn;
    } cases[] = {
        {L"www.example.com", L"http://www.example.com"},
        {L"example.com/faq?a=1&b=2", L"http://example.com/faq?a=1&b=2"},
        {L"localhost:8080/faq", L"http://localhost:8080/faq"},
        {L"http://example.com/", L"http://example.com/"},
        {L"HTTPS://example.com/", L"HTTPS://example.com/"},
        {L"file:///C:/Windows/notepad.exe", L""},
        {L"C:\\Windows\\notepad.exe", L""},
        {L"\\\\server\\share\\tool.exe", L""},
        {L"/etc/passwd", L""},
        {L"javascript:alert(1)", L""},
        {L"mailto:someone@example.com", L""},
        {L"www.example.com/\" --some-switch", L""},
        {L"", L""},
        {nullptr, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::wstring(c.handedOn), ToWide(BrowserLinkFor(c.url))) << (c.url ? c.url : L"(null)");
}

TEST(ShellUtilTest, RefusedLinkRunsNothing)
{
    // Were the program path handed to the shell, the probe would run and leave a record.
    scratch::Folder folder;
    const std::wstring record = folder / L"record.txt";
    ::SetEnvironmentVariableW(L"VARNIX_PROBE_RECORD", record.c_str());
    const std::wstring probe = scratch::ProgramFolder() + L"\\ProcessProbe.exe";
    const INT_PTR asPath = OpenUrlInBrowser(probe.c_str());
    const INT_PTR asFileLink = OpenUrlInBrowser((L"file:///" + probe).c_str());
    ::Sleep(500);
    ::SetEnvironmentVariableW(L"VARNIX_PROBE_RECORD", nullptr);

    EXPECT_LE(asPath, 32);
    EXPECT_LE(asFileLink, 32);
    EXPECT_FALSE(scratch::Exists(record));
}

// The command line keeps the open command up to the quoted "%1", or else up to a bare %1, then
// adds a blank and the link in quotes, hence the two blanks. With no %1 the whole command is kept.
TEST(ShellUtilTest, FallbackCommandLineQuotesTheLink)
{
    const wchar_t* url = L"http://example.com/a b";
    const struct {
        const wchar_t* openCommand;
        const wchar_t* commandLine;
    } cases[] = {
        {L"\"C:\\B r\\browser.exe\" -osint -url \"%1\"", L"\"C:\\B r\\browser.exe\" -osint -url  \"http://example.com/a b\""},
        {L"C:\\B\\browser.exe %1", L"C:\\B\\browser.exe  \"http://example.com/a b\""},
        {L"C:\\B\\browser.exe", L"C:\\B\\browser.exe \"http://example.com/a b\""},
        {L"browser.exe %1 \"%1\"", L"browser.exe %1  \"http://example.com/a b\""},   // the quoted %1 wins
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.commandLine, ToWide(BuildBrowserCommandLine(c.openCommand, url))) << c.openCommand;
}

// A file type of the test's own under HKEY_CLASSES_ROOT, removed again at the end.
class ScratchFileType {
public:
    ScratchFileType()
    {
        // The process id keeps parallel runs apart; if the key cannot be created, nothing is
        // written.
        m_name = L".varnix-test-" + std::to_wstring(::GetCurrentProcessId());
        HKEY key = nullptr;
        if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, m_name.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr) == ERROR_SUCCESS) {
            const wchar_t value[] = L"varnixtestfile";
            ::RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof(value));
            ::RegCloseKey(key);
        }
    }
    // Deletes the key when the object goes out of scope, also after a failed check.
    ~ScratchFileType() { ::RegDeleteKeyW(HKEY_CLASSES_ROOT, m_name.c_str()); }
    const std::wstring& Name() const { return m_name; }

private:
    std::wstring m_name;
};

TEST(ShellUtilTest, RegQueryClassesRootDefault)
{
    // A missing key gives ERROR_FILE_NOT_FOUND and clears the stale value. An existing key gives
    // its default value.
    CString value = L"stale";
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegQueryClassesRootDefault(L".varnix-no-such-type", value));
    EXPECT_TRUE(value.IsEmpty());

    const ScratchFileType fileType;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryClassesRootDefault(fileType.Name().c_str(), value));
    EXPECT_EQ(L"varnixtestfile", ToWide(value));
}

}  // namespace
