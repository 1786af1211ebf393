// The server configuration fetched from the sample server (started by the ctest fixture) and
// parsed into the catalogue: the address sequence, the two forms, and a table of bad inputs.
#include <gtest/gtest.h>
#include <windows.h>
#include <climits>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "app/net/HttpClient.h"
#include "app/crypto/Md5Hash.h"
#include "app/MyLog.h"
#include "app/StartupSeams.h"
#include "app/VarnixApp.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ThreadCodePage.h"

namespace {

// 8 << 30 is 8589934592 bytes, passed as the memory size for the recommendation.
const ULONGLONG kEightGb = 8ull << 30;

// Used for trace labels, log texts and comparing section names with ASCII literals.
std::string Narrow(const CString& text)
{
    return std::string(CStringA(text));
}

// The sample server of the fixture: its state folder comes from the environment as a Linux path.
struct SampleServer {
    // Windows form of the server's state folder, where ports.txt and requests.log live.
    std::wstring state;
    // Zero means ports.txt gave no http= line; FindSampleServer then fails.
    int httpPort = 0;
    // Stays zero when there is no https= line. Only the encrypted-form test needs it, and it
    // checks it there.
    int httpsPort = 0;

    std::wstring Http(const std::wstring& path) const { return L"http://127.0.0.1:" + std::to_wstring(httpPort) + path; }
    std::wstring Https(const std::wstring& path) const
    {
        return L"https://127.0.0.1:" + std::to_wstring(httpsPort) + path;
    }
    // The server's log of the requests it received; tests search it for request lines such as GET
    // /varnix/server.ini.
    std::string Requests() const { return scratch::ReadBytes(state + L"\\requests.log"); }
};

// One instance for the whole program, filled again by each ServerConfigTest SetUp.
SampleServer& Server()
{
    static SampleServer server;
    return server;
}

// Turns the Unix path in VARNIX_SAMPLE_STATE into Z: form, so /tmp/s becomes Z:\tmp\s. It then
// reads the http= and https= lines of ports.txt. It succeeds only when an HTTP port was found.
bool FindSampleServer(SampleServer& server)
{
    wchar_t unixPath[1024] = {};
    // A zero return means the variable is not set.
    if (!::GetEnvironmentVariableW(L"VARNIX_SAMPLE_STATE", unixPath, 1024))
        return false;
    std::wstring path = L"Z:";
    for (const wchar_t* p = unixPath; *p; ++p)
        path += (*p == L'/') ? L'\\' : *p;
    server.state = path;
    std::istringstream ports(scratch::ReadBytes(path + L"\\ports.txt"));
    std::string line;
    while (std::getline(ports, line)) {
        // rfind with position 0 tests that the line starts with the prefix. 5 and 6 are the
        // lengths of "http=" and "https=".
        if (line.rfind("http=", 0) == 0)
            server.httpPort = std::stoi(line.substr(5));
        else if (line.rfind("https=", 0) == 0)
            server.httpsPort = std::stoi(line.substr(6));
    }
    return server.httpPort > 0;
}

// The build's OEM values and CA from its resource pack, a work folder, the PE list, and the log
// in a file of the test's own.
class ConfigEnvironment : public ::testing::Environment {
public:
    // Runs once before all tests. It gives theApp a fresh work folder and the PE list, then points
    // g_MyLog at log.txt in that folder, which the fixtures read back.
    void SetUp() override
    {
        LoadResourcePackAtStartup(theApp);
        ReadOemValues(theApp);
        // Held by pointer so TearDown can delete the folder at a chosen point, after the log is
        // closed.
        m_workDir.reset(new scratch::Folder(L"varnix-config"));
        theApp.m_strWorkDir = m_workDir->Path().c_str();
        theApp.BuildPeEnvironmentList();
        s_logPath = *m_workDir / L"log.txt";
        g_MyLog.OpenLogFile(s_logPath.c_str(), FALSE);
    }
    void TearDown() override
    {
        // The log file is closed first, so deleting the folder does not meet a file still held
        // open.
        g_MyLog.OpenLogFile(nullptr, FALSE);
        m_workDir.reset();
    }
    // Static so the fixtures can find the log without the environment object.
    static std::wstring s_logPath;

private:
    std::unique_ptr<scratch::Folder> m_workDir;
};
std::wstring ConfigEnvironment::s_logPath;
::testing::Environment* const g_configEnvironment = ::testing::AddGlobalTestEnvironment(new ConfigEnvironment);

// Accepts a nonempty name with no \, / or : and no "..". For example, "sub\dir" and "a..b" are
// refused, and "win7.gho" passes.
bool IsNameInsideFolder(const CString& name)
{
    return !name.IsEmpty() && name.FindOneOf(L"\\/:") < 0 && name.Find(L"..") < 0;
}

// A record's link count must lie between 0 and MaxLinks, every link index must point into
// m_arrLinks, and the file name must stay inside the folder. SCOPED_TRACE labels failures with the
// kind and section.
void ExpectConsistentRecord(const COnlinefileinfo& record, const std::string& what)
{
    SCOPED_TRACE(what + " [" + Narrow(record.section) + "]");
    EXPECT_GE(record.linkCount, 0);
    EXPECT_LE(record.linkCount, COnlinefileinfo::MaxLinks);
    for (int i = 0; i < record.linkCount; ++i) {
        EXPECT_GE(record.links[i], 0);
        EXPECT_LT(record.links[i], theApp.m_arrLinks.GetSize());
    }
    EXPECT_TRUE(IsNameInsideFolder(record.fileName)) << Narrow(record.fileName);
}

// Whatever the file held, the catalogue must hang together.
void ExpectConsistentCatalogue()
{
    // The first m_nMsdnImageCount images must be MSDNOS and the rest DIYOS. With a count of 3 and
    // 7 images, indices 0 to 2 are MSDNOS and 3 to 6 are DIYOS.
    const INT_PTR images = theApp.m_arrOsImages.GetSize();
    EXPECT_LE(theApp.m_nMsdnImageCount, images);
    for (INT_PTR i = 0; i < images; ++i) {
        const COnlinefileinfo& image = theApp.m_arrOsImages[i];
        ExpectConsistentRecord(image, "image");
        EXPECT_FALSE(image.title.IsEmpty());
        EXPECT_TRUE(IsNameInsideFolder(image.ext));
        EXPECT_STREQ(image.type, i < theApp.m_nMsdnImageCount ? L"MSDNOS" : L"DIYOS");
        // -1 means the image has no driver pack; anything else must be a valid pack index.
        EXPECT_TRUE(image.driverIndex == -1 ||
                    (image.driverIndex >= 0 && image.driverIndex < theApp.m_arrDriverPacks.GetSize()));
    }
    for (INT_PTR i = 0; i < theApp.m_arrDriverPacks.GetSize(); ++i)
        ExpectConsistentRecord(theApp.m_arrDriverPacks[i], "driver pack");
    // Only the first three PE records are checked here.
    for (INT_PTR i = 0; i < 3; ++i)
        ExpectConsistentRecord(theApp.m_arrPeRecords[i], "PE");
    ExpectConsistentRecord(theApp.m_oesoft, "tool");
    ExpectConsistentRecord(theApp.m_pesoft, "tool");
    ExpectConsistentRecord(theApp.m_netdrv, "tool");
    for (INT_PTR i = 0; i < theApp.m_arrLinks.GetSize(); ++i)
        EXPECT_FALSE(theApp.m_arrLinks[i].url.IsEmpty());
}

// Everything the parse writes, as one text, for comparing two parses.
std::wstring DescribeCatalogue()
{
    // Every field is written with | between fields and one line per record. Comparing two results
    // as strings shows any field on which two parses differ.
    std::wostringstream out;
    auto record = [&](const COnlinefileinfo& r) {
        out << r.section.GetString() << L"|" << r.title.GetString() << L"|" << r.ext.GetString() << L"|" << r.index
            << L"|" << r.bitness.GetString() << L"|" << r.reference.GetString() << L"|" << r.date.GetString() << L"|"
            << r.sizeText.GetString() << L"|" << r.fileName.GetString() << L"|" << r.md5.GetString() << L"|"
            << r.type.GetString() << L"|" << r.categoryId.GetString() << L"|" << r.verify << L"|" << r.driverIndex
            << L"|" << r.important << L"|" << r.isPe << L"|" << r.usbCatFlag << L"|" << r.usbCatTitle.GetString()
            << L"|" << r.usbCatReference.GetString() << L"|" << r.kindMask << L"|" << r.limitSizeMb << L"|links";
        for (int i = 0; i < r.linkCount; ++i)
            out << L" " << r.links[i];
        out << L"\n";
    };
    // The MSDN category list first, then the DIY one.
    for (auto* list : {&theApp.m_arrMsdnCategories, &theApp.m_arrDiyCategories})
        for (INT_PTR i = 0; i < list->GetSize(); ++i) {
            const COsCatInfo& c = (*list)[i];
            out << L"category " << c.id.GetString() << L"|" << c.title.GetString() << L"|"
                << c.reference.GetString() << L"|" << c.enabled << L"|" << c.state << L"\n";
        }
    out << L"msdn images " << theApp.m_nMsdnImageCount << L"\n";
    for (INT_PTR i = 0; i < theApp.m_arrOsImages.GetSize(); ++i)
        record(theApp.m_arrOsImages[i]);
    for (INT_PTR i = 0; i < theApp.m_arrDriverPacks.GetSize(); ++i)
        record(theApp.m_arrDriverPacks[i]);
    for (INT_PTR i = 0; i < theApp.m_arrPeRecords.GetSize(); ++i)
        record(theApp.m_arrPeRecords[i]);
    record(theApp.m_oesoft);
    record(theApp.m_pesoft);
    record(theApp.m_netdrv);
    for (INT_PTR i = 0; i < theApp.m_arrLinks.GetSize(); ++i)
        out << L"link " << theApp.m_arrLinks[i].type << L" " << theApp.m_arrLinks[i].url.GetString() << L"\n";
    out << theApp.m_strFaqlink.GetString() << L"|" << theApp.m_strHomepagelink.GetString() << L"|"
        << theApp.m_nSkipTime << L"|" << theApp.m_nLimitSpeed << L"|" << theApp.m_strOrderMask.GetString() << L"|"
        << theApp.m_strOrderFlags.GetString() << L"|" << theApp.m_bHideSingleTitle << L"|"
        << theApp.m_strUsbOrderMask.GetString() << L"|" << theApp.m_strUsbOrderFlags.GetString() << L"|"
        << theApp.m_bUsbHideSingleTitle << L"|" << theApp.m_strUpdateVersion.GetString() << L"|"
        << theApp.m_strUpdateUrl.GetString() << L"\n";
    return out.str();
}

// Returns the first image with this exact section, or null. The pointer points into m_arrOsImages,
// so it is only good until the next parse changes the array.
const COnlinefileinfo* FindImage(LPCWSTR section)
{
    for (INT_PTR i = 0; i < theApp.m_arrOsImages.GetSize(); ++i)
        if (theApp.m_arrOsImages[i].section == section)
            return &theApp.m_arrOsImages[i];
    return nullptr;
}

class ServerConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fails every test in this fixture with a message when the fixture's server was not
        // started.
        ASSERT_TRUE(FindSampleServer(Server())) << "the sample server of the fixture is not running";
        ResetCatalogue();
    }

    // Settings back to their defaults; the arrays stay, since records refer into the link table.
    static void ResetCatalogue()
    {
        theApp.m_nLimitSpeed = 102400;
        theApp.m_strOrderMask = L"mf";
        theApp.m_strOrderFlags = L"11";
        theApp.m_strUsbOrderMask = L"mf";
        theApp.m_strUsbOrderFlags = L"11";
    }

    // One system check's worth: categories from the recommendation, then the fetch.
    BOOL Load(const std::vector<std::wstring>& addresses)
    {
        // The recommendation for WIN10 with 8 GB rebuilds the category lists before each fetch, as
        // one system check would.
        theApp.SelectRecommendedOs(L"WIN10", kEightGb, FALSE);
        theApp.m_arrServerList.RemoveAll();
        for (const std::wstring& address : addresses)
            theApp.m_arrServerList.Add(address.c_str());
        // The list is marked deciphered and is set up from the given addresses in their order.
        theApp.m_bServerListDeciphered = TRUE;
        // Only the log written by this load is kept. If the log held 1200 bytes before, m_log is
        // everything from byte 1200 on.
        const size_t logStart = scratch::ReadBytes(ConfigEnvironment::s_logPath).size();
        const BOOL loaded = theApp.LoadServerConfig();
        m_log = scratch::ReadBytes(ConfigEnvironment::s_logPath).substr(logStart);
        return loaded;
    }

    bool Logged(const std::string& text) const { return m_log.find(text) != std::string::npos; }

    std::string m_log;
};

// Address 1 is on port 1 and cannot be fetched, address 2 has no marker, and address 3 is valid.
// Address 4 must never be requested, since the search stops at the first valid file.
TEST_F(ServerConfigTest, FirstAddressWithAMarkerIsUsed)
{
    const SampleServer& server = Server();
    const BOOL loaded = Load({L"http://127.0.0.1:1/varnix/server.ini", server.Http(L"/extra/nomarker.ini"),
                              server.Http(L"/varnix/server.ini"), server.Http(L"/extra/never.ini")});
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(theApp.m_bConfigLoaded);
    EXPECT_TRUE(Logged("could not fetch address 1")) << m_log;
    EXPECT_TRUE(Logged("no marker in the first line from address 2")) << m_log;
    EXPECT_TRUE(Logged("plain file from address 3")) << m_log;
    const std::string requests = server.Requests();
    EXPECT_NE(requests.find("GET /extra/nomarker.ini"), std::string::npos);
    EXPECT_NE(requests.find("GET /varnix/server.ini"), std::string::npos);
    EXPECT_EQ(requests.find("never.ini"), std::string::npos);
    EXPECT_EQ(theApp.m_arrOsImages.GetSize(), 7);
    // The temporary file is gone: the work folder holds the log alone.
    WIN32_FIND_DATAW entry;
    // The fetch's temporary file must have been deleted from the work folder.
    const HANDLE find = ::FindFirstFileW((std::wstring(theApp.m_strWorkDir.GetString()) + L"\\*.tmp").c_str(), &entry);
    EXPECT_EQ(find, INVALID_HANDLE_VALUE);
    if (find != INVALID_HANDLE_VALUE)
        ::FindClose(find);
}

// A good load first, then three bad addresses. The failed load must keep the earlier images and
// clear m_bConfigLoaded.
TEST_F(ServerConfigTest, NoValidFileKeepsTheEarlierCatalogue)
{
    const SampleServer& server = Server();
    ASSERT_TRUE(Load({server.Http(L"/varnix/server.ini")}));
    const INT_PTR images = theApp.m_arrOsImages.GetSize();
    EXPECT_FALSE(Load({server.Http(L"/extra/nomarker.ini"), server.Http(L"/extra/wrong-password.ini"),
                       server.Http(L"/extra/missing.ini")}));
    EXPECT_FALSE(theApp.m_bConfigLoaded);
    EXPECT_TRUE(Logged("no server gave a valid file")) << m_log;
    EXPECT_EQ(theApp.m_arrOsImages.GetSize(), images);
    // The category lists were rebuilt by the check and keep empty titles.
    EXPECT_TRUE(theApp.m_arrMsdnCategories[0].title.IsEmpty());
}

TEST_F(ServerConfigTest, PlainFormOnTheDefaultCodePage)
{
    const SampleServer& server = Server();
    ASSERT_TRUE(Load({server.Http(L"/varnix/server.ini")}));
    ExpectConsistentCatalogue();

    EXPECT_STREQ(theApp.m_arrMsdnCategories[0].id, L"mwin1064");
    EXPECT_STREQ(theApp.m_arrMsdnCategories[0].title, L"Windows 10 64位 原版");
    EXPECT_TRUE(theApp.m_arrMsdnCategories[0].enabled);
    EXPECT_FALSE(theApp.m_arrMsdnCategories[2].enabled);   // mwin864: no "subos"
    EXPECT_EQ(theApp.m_nMsdnImageCount, 3);
    ASSERT_EQ(theApp.m_arrOsImages.GetSize(), 7);
    // The three MSDN images come first, then the four DIY ones, matching m_nMsdnImageCount of 3.
    const char* order[] = {"win10_64_msdn", "win7_64_msdn", "win7_32_msdn", "win10_64_opt",
                           "win10_64_lite", "win7_64_opt", "xp_opt"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(Narrow(theApp.m_arrOsImages[i].section), order[i]);

    const COnlinefileinfo& win10 = theApp.m_arrOsImages[0];
    EXPECT_STREQ(win10.title, L"Windows 10 专业版 64位");
    EXPECT_STREQ(win10.fileName, L"win10_64_msdn.gho");
    EXPECT_EQ(win10.kindMask, 0xC0);
    EXPECT_EQ(win10.usbCatFlag, 1);
    EXPECT_STREQ(win10.usbCatTitle, L"Win10 64位 (U盘)");
    EXPECT_EQ(win10.linkCount, 2);
    EXPECT_EQ(theApp.m_arrLinks[win10.links[1]].type, 1);
    const COnlinefileinfo& lite = theApp.m_arrOsImages[4];
    EXPECT_STREQ(lite.ext, L"gho");
    EXPECT_STREQ(lite.reference, L"没有简介");
    EXPECT_STREQ(lite.date, L"没有日期");
    EXPECT_EQ(lite.driverIndex, -1);
    EXPECT_EQ(lite.verify, 2);
    EXPECT_STREQ(theApp.m_arrOsImages[3].fileName, L"w10opt.gho");

    // Two images name each driver section: one pack each.
    ASSERT_EQ(theApp.m_arrDriverPacks.GetSize(), 2);
    // Images naming the same driver section share one pack index.
    EXPECT_EQ(theApp.m_arrOsImages[1].driverIndex, theApp.m_arrOsImages[2].driverIndex);
    EXPECT_EQ(win10.driverIndex, theApp.m_arrOsImages[3].driverIndex);
    const COnlinefileinfo& pack = theApp.m_arrDriverPacks[win10.driverIndex];
    EXPECT_STREQ(pack.title, L"系统对应驱动包");
    EXPECT_STREQ(pack.fileName, L"drv_win10_64.iso");

    // The PE file names carry the OEM prefix read by the environment, so the expected values are
    // built from it.
    const CString prefix = theApp.m_strOemPrefix;
    EXPECT_EQ(theApp.m_arrPeRecords[0].title, CString(L"安装环境") + L"7pe");
    EXPECT_STREQ(theApp.m_arrPeRecords[1].title, L"Win8 PE 维护环境");
    EXPECT_EQ(theApp.m_arrPeRecords[2].fileName, prefix + L"10pe.wim");
    EXPECT_EQ(theApp.m_arrPeRecords[2].linkCount, 2);
    // The fourth PE record has no links.
    EXPECT_EQ(theApp.m_arrPeRecords[3].linkCount, 0);

    EXPECT_STREQ(theApp.m_pesoft.fileName, theApp.m_strOemshortPrefix + L"pesoft.dat");
    EXPECT_STREQ(theApp.m_netdrv.fileName, L"万能网卡驱动.exe");
    EXPECT_EQ(theApp.m_oesoft.important, 0);
    EXPECT_EQ(theApp.m_pesoft.important, 1);
    EXPECT_EQ(theApp.m_nSkipTime, 30);
    EXPECT_EQ(theApp.m_nLimitSpeed, 102400);
    EXPECT_STREQ(theApp.m_strFaqlink, L"http://127.0.0.1/varnix/faq.html");
    EXPECT_STREQ(theApp.m_strUpdateVersion, L"6.21.10.8");

    // The short and the share link of the sample server lead to the direct address.
    const std::wstring direct = server.Http(L"/files/win7_64_msdn.gho");
    const COnlinefileinfo& win7 = theApp.m_arrOsImages[1];
    const CFileLinkInfo& share = theApp.m_arrLinks[win7.links[1]];
    ASSERT_EQ(share.type, CFileLinkInfo::ShareLink);
    CString resolved;
    // ResolveShareLink and GetRedirectedUrl ask the sample server. Both must end at the file's
    // direct address.
    EXPECT_TRUE(ResolveShareLink(share.url, resolved));
    EXPECT_EQ(std::wstring(resolved.GetString()), direct);
    const CFileLinkInfo& shortLink = theApp.m_arrLinks[theApp.m_arrOsImages[2].links[0]];
    ASSERT_EQ(shortLink.type, CFileLinkInfo::Redirected);
    resolved.Empty();
    EXPECT_TRUE(GetRedirectedUrl(shortLink.url, resolved));
    EXPECT_EQ(std::wstring(resolved.GetString()), server.Http(L"/files/win7_32_msdn.wim"));

    // The digest in the configuration is the digest of what the link serves.
    const std::wstring file = std::wstring(theApp.m_strWorkDir.GetString()) + L"\\image.gho";
    // Downloads through the image's first link and compares the file's MD5 hex with the digest the
    // configuration gave.
    ASSERT_TRUE(DownloadUrlToFile(theApp.m_arrLinks[win10.links[0]].url, file.c_str()));
    EXPECT_EQ(GetFileMd5Hex(file.c_str()), win10.md5);
    ::DeleteFileW(file.c_str());
}

// The encrypted texts are GBK bytes, as the program's users have them.
TEST_F(ServerConfigTest, PlainAndEncryptedFormsGiveTheSameCatalogue)
{
    // Sets the thread's code page to 936 for this scope. Where that cannot be done, the test is
    // skipped instead of failing.
    testsupport::ChineseThreadCodePage scope;
    if (!scope.Active())
        GTEST_SKIP() << "the thread's code page cannot be set to 936 here";
    const SampleServer& server = Server();
    // FindSampleServer accepts a server without HTTPS, so the port is checked here.
    ASSERT_GT(server.httpsPort, 0) << "no HTTPS listener: scripts/setup testca";
    ASSERT_TRUE(Load({server.Https(L"/varnix/server-enc.ini")}));
    EXPECT_TRUE(Logged("encrypted file from address 1")) << m_log;
    ExpectConsistentCatalogue();
    // The catalogue from the encrypted form is kept as text. After a reset, the plain form must
    // produce the identical text.
    const std::wstring encrypted = DescribeCatalogue();
    ResetCatalogue();
    ASSERT_TRUE(Load({server.Http(L"/varnix/server.ini")}));
    EXPECT_TRUE(Logged("plain file from address 1")) << m_log;
    EXPECT_EQ(DescribeCatalogue(), encrypted);
    EXPECT_STREQ(theApp.m_arrOsImages[0].title, L"Windows 10 专业版 64位");
}

// One bad file under /extra/: whether the load should still succeed, a fragment its log must
// contain, and an extra check on the result.
struct BadInput {
    const wchar_t* file;
    bool loaded;
    const char* logged;
    std::function<void()> check;
};

TEST_F(ServerConfigTest, BadInputsGiveALogLineAndAConsistentCatalogue)
{
    // truncated.ini still loads, but with fewer than 7 images. http-count-huge.ini claims
    // 2000000000 links while naming only 1000, and ends with 3 kept links. path-names.ini loses
    // every image whose name leaves the folder.
    const BadInput cases[] = {
        {L"marker-second-line.ini", true, "plain file from address 1",
         [] { EXPECT_EQ(theApp.m_arrOsImages.GetSize(), 7); }},
        {L"marker-after-text.ini", false, "no marker in the first line", [] {}},
        {L"both-markers.ini", true, "plain file from address 1",
         [] { EXPECT_EQ(theApp.m_arrOsImages.GetSize(), 7); }},
        {L"truncated.ini", true, "server configuration: ",
         [] { EXPECT_LT(theApp.m_arrOsImages.GetSize(), 7); }},
        {L"wrong-password.ini", false, "no marker in the first line", [] {}},
        {L"bad-hex.ini", true, "is not clean hex", [] { EXPECT_EQ(theApp.m_arrOsImages.GetSize(), 7); }},
        {L"http-count.ini", true, "has more links than 10",
         [] {
             const COnlinefileinfo* image = FindImage(L"win10_64_msdn");
             ASSERT_TRUE(image);
             ASSERT_EQ(image->linkCount, 10);
             EXPECT_NE(theApp.m_arrLinks[image->links[9]].url.Find(L"many10.gho"), -1);
         }},
        {L"http-count-huge.ini", true, "http_count 2000000000, only 1000 names",
         [] {
             const COnlinefileinfo* image = FindImage(L"win10_64_msdn");
             ASSERT_TRUE(image);
             EXPECT_EQ(image->linkCount, 3);
         }},
        {L"twelve-links.ini", true, "has more links than 10",
         [] {
             const COnlinefileinfo* image = FindImage(L"win10_64_msdn");
             ASSERT_TRUE(image);
             ASSERT_EQ(image->linkCount, 10);
             EXPECT_NE(theApp.m_arrLinks[image->links[9]].url.Find(L"twelve10.gho"), -1);
         }},
        {L"path-names.ini", true, "leaves the folder",
         [] {
             EXPECT_EQ(theApp.m_nMsdnImageCount, 1);
             EXPECT_EQ(theApp.m_arrOsImages.GetSize(), 4);
             EXPECT_EQ(FindImage(L"win7_64_msdn"), nullptr);
             EXPECT_EQ(FindImage(L"win7_32_msdn"), nullptr);
             EXPECT_EQ(FindImage(L"win10_64_opt"), nullptr);
             EXPECT_EQ(FindImage(L"sub\\dir"), nullptr);
             const COnlinefileinfo* lite = FindImage(L"win10_64_lite");
             ASSERT_TRUE(lite);
             EXPECT_EQ(lite->driverIndex, -1);
             EXPECT_EQ(theApp.m_oesoft.linkCount, 0);
             EXPECT_STREQ(theApp.m_oesoft.fileName, L"tools.dat");
         }},
        {L"overlong.ini", true, "longer than 1023 characters",
         [] {
             const COnlinefileinfo* image = FindImage(L"win10_64_msdn");
             ASSERT_TRUE(image);
             EXPECT_EQ(image->title.GetLength(), 1023);
         }},
        {L"invalid-utf8.ini", true, "plain file from address 1", [] { EXPECT_EQ(theApp.m_arrOsImages.GetSize(), 7); }},
        // A UTF-8 mark is read past, and the Chinese text comes through whole.
        {L"bom-utf8.ini", true, "plain file from address 1",
         [] {
             EXPECT_EQ(theApp.m_arrOsImages.GetSize(), 7);
             EXPECT_STREQ(theApp.m_arrOsImages[0].title, L"Windows 10 专业版 64位");
             EXPECT_STREQ(theApp.m_arrOsImages[4].reference, L"没有简介");
         }},
        {L"bom-utf16.ini", false, "no marker in the first line", [] {}},
    };
    // The arrays are not cleared between cases; each case must still leave a consistent catalogue,
    // whatever the one before left.
    for (const BadInput& c : cases) {
        SCOPED_TRACE(Narrow(c.file));
        ResetCatalogue();
        const BOOL loaded = Load({Server().Http(std::wstring(L"/extra/") + c.file)});
        EXPECT_EQ(loaded != FALSE, c.loaded);
        EXPECT_TRUE(Logged(c.logged)) << m_log;
        ExpectConsistentCatalogue();
        c.check();
    }
}

// --- settings and links, from files written here ---

class ParseFileTest : public ::testing::Test {
protected:
    // Recommendation and settings back to defaults, hide flags off. OrderMasks calls this again
    // for each of its cases.
    void SetUp() override
    {
        theApp.SelectRecommendedOs(L"WIN10", kEightGb, FALSE);
        theApp.m_nLimitSpeed = 102400;
        theApp.m_strOrderMask = L"mf";
        theApp.m_strOrderFlags = L"11";
        theApp.m_strUsbOrderMask = L"mf";
        theApp.m_strUsbOrderFlags = L"11";
        theApp.m_bHideSingleTitle = FALSE;
        theApp.m_bUsbHideSingleTitle = FALSE;
    }
    // FileNamesThatAreNoPlainFileOfTheirOwnAreRefused sets a download folder; it is emptied so
    // later tests judge names without it.
    void TearDown() override { theApp.m_strDownloadDir.Empty(); }
    BOOL Parse(const std::string& text)
    {
        // The marker line is written first, since a file without it in the first line is refused,
        // as the server tests show.
        const std::wstring path = m_folder / L"config.ini";
        // The header line plus the text form the file given to ParseServerConfig.
        EXPECT_TRUE(scratch::WriteBytes(path, "[varnix-server-config]\r\n" + text));
        // Only the log written by this parse is kept in m_log, as in Load.
        const size_t logStart = scratch::ReadBytes(ConfigEnvironment::s_logPath).size();
        const BOOL parsed = theApp.ParseServerConfig(path.c_str(), FALSE);
        m_log = scratch::ReadBytes(ConfigEnvironment::s_logPath).substr(logStart);
        return parsed;
    }
    bool Logged(const std::string& text) const { return m_log.find(text) != std::string::npos; }
    // A fresh scratch folder for each test, holding config.ini.
    scratch::Folder m_folder;
    std::string m_log;
};

// A file that does not exist makes the parse return FALSE and leaves the settings untouched; skip
// time stays 77.
TEST_F(ParseFileTest, MissingFileChangesNothing)
{
    theApp.m_nSkipTime = 77;
    EXPECT_FALSE(theApp.ParseServerConfig((m_folder / L"none.ini").c_str(), FALSE));
    EXPECT_EQ(theApp.m_nSkipTime, 77);
}

// The table expects lower-casing and trimming ("FM-10" and " mf - 01 "). A mask with a repeated
// letter, a wrong length, an extra part, or flags outside 0 and 1 (or both 0) keeps the defaults
// mf and 11. The USB settings copy the main ones, hide flag included, only when the main order is
// accepted and no usborder-mask is given. Otherwise the USB hide flag stays FALSE unless the file
// gives it.
TEST_F(ParseFileTest, OrderMasks)
{
    const struct {
        const char* order;
        const char* usbOrder;
        const char* usbHide;
        const wchar_t *mask, *flags, *usbMask, *usbFlags;
        BOOL usbHideSingle;
    } cases[] = {
        {"FM-10", nullptr, nullptr, L"fm", L"10", L"fm", L"10", TRUE},   // usb follows, hide follows (1)
        {" mf - 01 ", nullptr, "0", L"mf", L"01", L"mf", L"01", FALSE},
        {"mf-00", nullptr, nullptr, L"mf", L"11", L"mf", L"11", FALSE},
        {"mm-11", nullptr, nullptr, L"mf", L"11", L"mf", L"11", FALSE},
        {"mf-1", nullptr, nullptr, L"mf", L"11", L"mf", L"11", FALSE},
        {"mf-11-1", nullptr, nullptr, L"mf", L"11", L"mf", L"11", FALSE},
        {"mf-12", nullptr, nullptr, L"mf", L"11", L"mf", L"11", FALSE},
        {"fm-11", "mf-01", nullptr, L"fm", L"11", L"mf", L"01", FALSE},
        {"x", "fm-10", "1", L"mf", L"11", L"fm", L"10", TRUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        // Restores the defaults before each case, since the previous case changed them.
        SetUp();
        // The hide key is given as 1 in every case, so m_bHideSingleTitle must come out TRUE each
        // time.
        std::string vip = "[vip]\r\nhide_single_tilte=1\r\norder-mask=" + std::string(c.order) + "\r\n";
        if (c.usbOrder)
            vip += "usborder-mask=" + std::string(c.usbOrder) + "\r\n";
        if (c.usbHide)
            vip += "usb_hide_single_tilte=" + std::string(c.usbHide) + "\r\n";
        ASSERT_TRUE(Parse(vip));
        EXPECT_STREQ(theApp.m_strOrderMask, c.mask);
        EXPECT_STREQ(theApp.m_strOrderFlags, c.flags);
        EXPECT_STREQ(theApp.m_strUsbOrderMask, c.usbMask);
        EXPECT_STREQ(theApp.m_strUsbOrderFlags, c.usbFlags);
        EXPECT_TRUE(theApp.m_bHideSingleTitle);
        EXPECT_EQ(theApp.m_bUsbHideSingleTitle, c.usbHideSingle);
    }
}

// The value is multiplied by 1024, so 200 gives 204800. A missing value, 0, a negative or a
// non-number keeps 102400. Products above INT_MAX are capped. 2097151 * 1024 = 2147482624 fits,
// while 2097152 * 1024 = 2147483648 exceeds INT_MAX (2147483647) and becomes INT_MAX / 1024 * 1024
// = 2147482624.
TEST_F(ParseFileTest, LimitSpeed)
{
    const struct {
        const char* value;
        int limit;
    } cases[] = {
        {nullptr, 102400}, {"100", 102400}, {"200", 204800}, {"1", 1024}, {"0", 102400},
        {"-5", 102400},    {"abc", 102400}, {"2097151", 2097151 * 1024}, {"2097152", INT_MAX / 1024 * 1024},
        {"2147483647", INT_MAX / 1024 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(none)");
        // Reset per case, so a case that keeps the default is not masked by the previous case's
        // value.
        theApp.m_nLimitSpeed = 102400;
        ASSERT_TRUE(Parse(c.value ? "[vip]\r\nlimitspeed=" + std::string(c.value) + "\r\n" : "[vip]\r\n"));
        EXPECT_EQ(theApp.m_nLimitSpeed, c.limit);
    }
}

TEST_F(ParseFileTest, LinksByCountByLinkSectionAndTheirDigest)
{
    ASSERT_TRUE(Parse("[mwin1064]\r\nsubos=a|b|c|d\r\ntitle=T\r\n"
                      "[a]\r\ntitle=A\r\nhttp_count=1\r\nhttp1_url=http://x/a1\r\n"
                      "[b]\r\ntitle=B\r\nhttp_count=3\r\nhttp1_url=http://x/b1\r\nhttp3_url=http://x/b3\r\nhttp3_type=2\r\n"
                      "md5=abcdef\r\n"
                      "[c]\r\ntitle=C\r\nlinksection=shared\r\nmd5=ignored\r\n"
                      "[shared]\r\nlinkstr=one||two\r\none_url=HTTP://X/B1\r\ntwo_url=http://x/two\r\ntwo_type=1\r\n"
                      "[d]\r\ntitle=D\r\ndriver=Drv\r\n"
                      "[8pe]\r\n"));
    ASSERT_EQ(theApp.m_arrOsImages.GetSize(), 4);
    const COnlinefileinfo& a = theApp.m_arrOsImages[0];
    EXPECT_EQ(a.linkCount, 0);   // a count of 1 names no link
    EXPECT_STREQ(a.md5, L"A_MD5ERRORONLINE");
    const COnlinefileinfo& b = theApp.m_arrOsImages[1];
    ASSERT_EQ(b.linkCount, 2);
    EXPECT_STREQ(theApp.m_arrLinks[b.links[1]].url, L"http://x/b3");
    EXPECT_EQ(theApp.m_arrLinks[b.links[1]].type, 2);
    EXPECT_STREQ(b.md5, L"ABCDEF");
    const COnlinefileinfo& c = theApp.m_arrOsImages[2];
    ASSERT_EQ(c.linkCount, 2);
    EXPECT_EQ(c.links[0], b.links[0]);   // the same direct link in another case
    EXPECT_STREQ(c.md5, L"SHARED_MD5ERRORONLINE");
    EXPECT_EQ(theApp.m_arrOsImages[3].driverIndex, 0);
    EXPECT_STREQ(theApp.m_arrDriverPacks[0].fileName, L"Drv.iso");
}

TEST_F(ParseFileTest, DriverSectionsDifferingInCaseAreTwoPacksAndPeTitles)
{
    const std::string prefix = Narrow(theApp.m_strOemPrefix);
    ASSERT_TRUE(Parse("[mwin1064]\r\nsubos=a|b|c\r\ntitle=T\r\n"
                      "[a]\r\ntitle=A\r\ndriver=drv\r\n[b]\r\ntitle=B\r\ndriver=DRV\r\n[c]\r\ntitle=C\r\ndriver=drv\r\n"
                      "[" + prefix + "10pe]\r\ntitle=My PE\r\nverify=0\r\n"));
    // Driver names are compared with case: drv and DRV give two packs, while the second drv reuses
    // pack 0.
    ASSERT_EQ(theApp.m_arrDriverPacks.GetSize(), 2);
    EXPECT_EQ(theApp.m_arrOsImages[0].driverIndex, 0);
    EXPECT_EQ(theApp.m_arrOsImages[1].driverIndex, 1);
    EXPECT_EQ(theApp.m_arrOsImages[2].driverIndex, 0);
    EXPECT_STREQ(theApp.m_arrPeRecords[2].title, L"My PE");
    EXPECT_EQ(theApp.m_arrPeRecords[2].verify, 0);
    // A PE record without its own section keeps its default title, verify 1 and bitness 32.
    EXPECT_EQ(theApp.m_arrPeRecords[0].title, CString(L"安装环境7pe"));
    EXPECT_EQ(theApp.m_arrPeRecords[0].verify, 1);
    EXPECT_STREQ(theApp.m_arrPeRecords[0].bitness, L"32");
    // An image section named under two categories gives a record for each.
    ASSERT_TRUE(Parse("[mwin1064]\r\nsubos=a\r\ntitle=T\r\n[mwin764]\r\nsubos=a\r\ntitle=U\r\n[a]\r\ntitle=A\r\n"));
    // Section [a] listed under two categories gives two records, one for each category.
    ASSERT_EQ(theApp.m_arrOsImages.GetSize(), 2);
    EXPECT_STREQ(theApp.m_arrOsImages[0].categoryId, L"mwin1064");
    EXPECT_STREQ(theApp.m_arrOsImages[1].categoryId, L"mwin764");
    EXPECT_EQ(theApp.m_arrOsImages[1].kindMask, 0xA0);
}

// Every catalogue file lands in the download folder under its name: a name that opens a device,
// that the platform changes, or that is one of the program's own files there is refused.
TEST_F(ParseFileTest, FileNamesThatAreNoPlainFileOfTheirOwnAreRefused)
{
    const std::string prefix = Narrow(theApp.m_strOemPrefix);
    // 54 characters, over the 45 left by the 200-character download folder. The kept case has 40 +
    // 4 = 44 characters.
    const std::string longName = std::string(50, 'n') + ".gho";
    const struct {
        std::string fileName;   // as it stands in the file
        const char* reason;     // logged; null: kept
    } cases[] = {
        // first, so that the text encoding is judged by it
        {"\xE6\xAD\xA4\xE7\x9B\xAE\xE5\xBD\x95\xE4\xB8\xBA\xE9\x87\x8D\xE8\xA6\x81\xE6\x96\x87\xE4\xBB\xB6"
         "\xE8\xAF\xB7\xE5\x8B\xBF\xE5\x88\xA0\xE9\x99\xA4.txt",
         "is one of the program's own files"},
        {"COM1.gho", "names a device"},
        {"AUX", "names a device"},
        {"NUL", "names a device"},
        {"con.iso", "names a device"},
        {"LPT1", "names a device"},
        {"CONIN$", "names a device"},
        {"tools.dat.", "ends in a dot or a space"},
        {"\"tools.dat \"", "ends in a dot or a space"},
        {"a*.gho", "holds a character that file names cannot have"},
        {"a?.gho", "holds a character that file names cannot have"},
        {"a\x01.gho", "holds a character that file names cannot have"},
        {"WIN10_~1.GHO", "has the form of a short name"},
        {longName, "is too long for the download folder"},
        {prefix + "pe.key", "is one of the program's own files"},
        {"SoftInfo.ini", "is one of the program's own files"},
        {"AUTOTASK.CONF", "is one of the program's own files"},
        {"davuzor.dat", "is one of the program's own files"},
        {"d_win10_backuptag", "is one of the program's own files"},
        {"win7.gho.vxdl", "is one of the program's own files"},
        {"win7.gho.vxdl.cfg", "is one of the program's own files"},
        {std::string(40, 'n') + ".gho", nullptr},
        {"COM10.gho", nullptr},
    };
    // A download folder of 200 characters leaves 45 for a name and the engine's files beside it.
    theApp.m_strDownloadDir = (L"C:\\" + std::wstring(197, L'f')).c_str();
    // One category lists s0, s1 and so on, one section per case, each with its file name. The kept
    // names also get driver=CON, whose pack file CON.iso must then be refused as a device, leaving
    // no packs.
    std::string text = "[mwin1064]\r\ntitle=T\r\nsubos=";
    std::string sections;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const std::string section = "s" + std::to_string(i);
        text += (i ? "|" : "") + section;
        sections += "[" + section + "]\r\ntitle=" + section + "\r\nfilename=" + cases[i].fileName + "\r\n";
        if (!cases[i].reason)
            sections += "driver=CON\r\n";
    }
    // [oesoft] names LPT1, so the tool must keep its default file name and drop its links.
    ASSERT_TRUE(Parse(text + "\r\n" + sections + "[oesoft]\r\nfilename=LPT1\r\nlinkstr=a\r\na_url=http://x/a\r\n"));

    // Counts the cases expected to survive, so the total number of images can be checked
    // afterwards.
    int kept = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const std::string section = "s" + std::to_string(i);
        SCOPED_TRACE(section + " " + cases[i].fileName);
        if (cases[i].reason) {
            EXPECT_EQ(FindImage(CString(section.c_str())), nullptr);
            EXPECT_TRUE(Logged("image [" + section + "] refused: its file name")) << m_log;
        } else {
            EXPECT_NE(FindImage(CString(section.c_str())), nullptr);
            ++kept;
        }
        if (cases[i].reason)
            EXPECT_TRUE(Logged(cases[i].reason)) << m_log;
    }
    // No record besides the kept ones may be left over.
    EXPECT_EQ(theApp.m_arrOsImages.GetSize(), kept);
    EXPECT_TRUE(Logged("refused: its file name \"CON.iso\" names a device")) << m_log;
    EXPECT_TRUE(theApp.m_arrDriverPacks.IsEmpty());
    EXPECT_TRUE(Logged("tool [oesoft] refused: its file name \"LPT1\" names a device")) << m_log;
    EXPECT_STREQ(theApp.m_oesoft.fileName, L"tools.dat");
    EXPECT_EQ(theApp.m_oesoft.linkCount, 0);
    ExpectConsistentCatalogue();
}

// The index goes into the task file, and the installer takes it as the number of an image inside
// the file: anything but a plain number from 1 up (kept sane, at most 99999) is refused.
TEST_F(ParseFileTest, ImageIndexOutsideOneTo99999IsRefused)
{
    // A missing index means 1, and leading zeros are read past ("007" gives 7). A sign, trailing
    // text, 0, negatives and anything above 99999 are refused. 2147483648 and 4294967297 (2^32 +
    // 1) are out of range even if read as wrapping 32-bit numbers.
    const struct {
        const char* index;   // null: no "index" key
        int kept;            // the record's index; 0: the image is refused
    } cases[] = {
        {nullptr, 1}, {"1", 1},   {"7", 7},    {"99999", 99999}, {"007", 7},   {"-5", 0},
        {"0", 0},     {"99999999999", 0},      {"100000", 0},    {"abc", 0},   {"3x", 0},
        {"+3", 0},    {"2147483648", 0},       {"4294967297", 0},
    };
    std::string text = "[mwin1064]\r\ntitle=T\r\nsubos=";
    std::string sections;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const std::string section = "i" + std::to_string(i);
        text += (i ? "|" : "") + section;
        sections += "[" + section + "]\r\ntitle=" + section + "\r\n";
        if (cases[i].index)
            sections += "index=" + std::string(cases[i].index) + "\r\n";
    }
    // One category lists i0, i1 and so on, one section per index case.
    ASSERT_TRUE(Parse(text + "\r\n" + sections));

    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const std::string section = "i" + std::to_string(i);
        SCOPED_TRACE(section + " index=" + (cases[i].index ? cases[i].index : "(none)"));
        const COnlinefileinfo* image = FindImage(CString(section.c_str()));
        if (cases[i].kept) {
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->index, cases[i].kept);
        } else {
            EXPECT_EQ(image, nullptr);
            // The log quotes the index exactly as the file gave it.
            EXPECT_TRUE(Logged("image [" + section + "] refused: its index \"" + cases[i].index +
                               "\" is not a whole number from 1 to 99999"))
                << m_log;
        }
    }
    ExpectConsistentCatalogue();
}

// Verification deletes a file that its record refuses, so two records may name one file only
// when they accept the same content.
TEST_F(ParseFileTest, RecordsNamingOneFileShareItOnlyWithTheSameDigests)
{
    // d1 is lower case and d2 is upper case, so digests are compared without regard to case. File
    // names are compared without case too: Same.gho, SAME.GHO and same.gho are one file.
    const std::string prefix = Narrow(theApp.m_strOemPrefix);
    const std::string d1 = "0123456789abcdef0123456789abcdef";
    const std::string d2 = "FEDCBA9876543210FEDCBA9876543210";
    ASSERT_TRUE(Parse("[mwin1064]\r\ntitle=T\r\nsubos=a|b|c|pe|tool|packfirst|usespack|usesother\r\n"
                      "[fwin1064]\r\ntitle=F\r\nsubos=a|late\r\n"
                      "[a]\r\ntitle=A\r\nverify=2\r\nfilename=Same.gho\r\nmd5=" + d1 + "\r\n"
                      "[b]\r\ntitle=B\r\nverify=2\r\nfilename=SAME.GHO\r\nmd5=" + d1 + "\r\n"
                      "[c]\r\ntitle=C\r\nverify=2\r\nfilename=same.gho\r\nmd5=" + d2 + "\r\n"
                      "[late]\r\ntitle=L\r\nverify=2\r\nfilename=same.GHO\r\nmd5=" + d1 + "|" + d2 + "\r\n"
                      "[" + prefix + "10pe]\r\nmd5=" + d1 + "\r\n"
                      "[pe]\r\ntitle=P\r\nfilename=" + prefix + "10PE.WIM\r\nverify=1\r\nmd5=" + d2 + "\r\n"
                      "[tool]\r\ntitle=T\r\nfilename=Tools.dat\r\nverify=2\r\n"
                      "[packfirst]\r\ntitle=P\r\nfilename=X.ISO\r\nmd5=" + d1 + "\r\n"
                      "[usespack]\r\ntitle=U\r\ndriver=x\r\n[x]\r\nmd5=" + d2 + "\r\n"
                      "[usesother]\r\ntitle=O\r\ndriver=y\r\n"
                      "[netdrv]\r\nfilename=TOOLS.DAT\r\nverify=2\r\nlinkstr=a\r\na_url=http://x/a\r\n"));

    // Collects the sections of the images kept, in catalogue order.
    std::vector<std::string> sections;
    for (INT_PTR i = 0; i < theApp.m_arrOsImages.GetSize(); ++i)
        sections.push_back(Narrow(theApp.m_arrOsImages[i].section));
    // "a" is listed twice, "b" has the same digest: all share one file.
    EXPECT_EQ(sections, (std::vector<std::string>{"a", "b", "packfirst", "usespack", "usesother", "a"}));
    // a, b, packfirst, usespack and usesother come from mwin1064. The second a comes from fwin1064
    // and counts as DIY.
    EXPECT_EQ(theApp.m_nMsdnImageCount, 5);
    EXPECT_TRUE(Logged("image [c] dropped: \"same.gho\" is the file of [a]")) << m_log;
    EXPECT_TRUE(Logged("image [late] dropped")) << m_log;
    // The PE record's file, prefix + 10pe.wim, takes precedence over the image naming the same
    // file in upper case.
    EXPECT_TRUE(Logged("image [pe] dropped: \"" + prefix + "10PE.WIM\" is the file of [" + prefix + "10pe]")) << m_log;
    EXPECT_TRUE(Logged("image [tool] dropped: \"Tools.dat\" is the file of [oesoft]")) << m_log;
    // A driver pack whose file an earlier image took leaves the list; the next pack moves up.
    EXPECT_TRUE(Logged("driver pack [x] dropped: \"x.iso\" is the file of [packfirst]")) << m_log;
    ASSERT_EQ(theApp.m_arrDriverPacks.GetSize(), 1);
    EXPECT_STREQ(theApp.m_arrDriverPacks[0].section, L"y");
    // usespack at index 3 lost its pack, x.iso, to packfirst's X.ISO. usesother at index 4 now
    // points at pack 0, [y].
    EXPECT_EQ(theApp.m_arrOsImages[3].driverIndex, -1);
    EXPECT_EQ(theApp.m_arrOsImages[4].driverIndex, 0);
    // A tool that names another tool's file keeps neither a name nor links.
    EXPECT_TRUE(Logged("tool [netdrv] dropped: \"TOOLS.DAT\" is the file of [oesoft]")) << m_log;
    EXPECT_TRUE(theApp.m_netdrv.fileName.IsEmpty());
    EXPECT_EQ(theApp.m_netdrv.linkCount, 0);
    // oesoft keeps its default lower-case tools.dat, which the upper-case names above collided
    // with.
    EXPECT_STREQ(theApp.m_oesoft.fileName, L"tools.dat");
}

}  // namespace
