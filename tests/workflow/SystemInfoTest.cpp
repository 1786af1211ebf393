// System information: the machine-kind table, the WMI value conversion, the MBR functions on
// sectors and through the simulated storage, and one real WMI connection under Wine.
#include <gtest/gtest.h>
#include <cstring>
#include "app/sysinfo/MachineKind.h"
#include "app/sysinfo/MbrSector.h"
#include "app/sysinfo/SystemMemory.h"
#include "app/sysinfo/WmiQuery.h"
#include "disk/SimulatedStorage.h"

namespace {
// The first call's length counts the terminator, so the string is sized one less; a result of 0 or
// 1 (failure or empty input) leaves it empty and skips the second call.
std::string Utf8(const wchar_t* text)
{
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string result(length > 0 ? length - 1 : 0, '\0');
    if (length > 1)
        ::WideCharToMultiByte(CP_UTF8, 0, text, -1, &result[0], length, nullptr, nullptr);
    return result;
}

std::string Utf8(const std::wstring& text)
{
    return Utf8(text.c_str());
}

// The machine kinds a user may be shown, by chassis code.
const struct {
    const wchar_t* code;
    const wchar_t* kind;
} kChassisKinds[] = {
    {L"01", L"其它计算机"}, {L"03", L"台式机"}, {L"05", L"披萨盒的机箱设计"}, {L"06", L"迷你塔式机"},
    {L"07", L"塔式机"}, {L"08", L"便携式计算机"}, {L"09", L"膝上型计算机"}, {L"10", L"笔记本"},
    {L"11", L"手提式设备"}, {L"12", L"插接站.扩展坞"}, {L"13", L"一体机"}, {L"14", L"迷你型笔记本"},
    {L"15", L"节省空间型设备"}, {L"16", L"盒型设备"}, {L"17", L"主(大型)系统机架"}, {L"18", L"扩展机架"},
    {L"19", L"子机架"}, {L"20", L"总线扩展机架"}, {L"21", L"外围机架"}, {L"22", L"机架式存储"},
    {L"23", L"机架式服务器"}, {L"24", L"密封式计算机"},
};

// What a machine of this chassis code and model must be shown as.
std::wstring ExpectedKind(const CString& code, const CString& model)
{
    // The virtual-machine rule comes before the table, so a code of 01 or 03 whose model contains
    // "Virtual" (a case-sensitive search) never reaches its table row.
    if ((code == L"01" || code == L"03") && model.Find(L"Virtual") >= 0)
        return L"虚拟机";
    // Codes are compared whole, so "0309" or "3" finds no row and falls through to the unknown
    // text.
    for (const auto& row : kChassisKinds) {
        if (code == row.code)
            return row.kind;
    }
    return L"未知计算机";
}

TEST(MachineKindTest, EveryChassisCodeHasItsText)
{
    // Each row is checked with an empty model, so the virtual-machine rule never applies here.
    for (const auto& row : kChassisKinds)
        EXPECT_EQ(Utf8(row.kind), Utf8(MachineKindOf(row.code, L""))) << Utf8(row.code);
}

TEST(MachineKindTest, UnknownCodesAndTheVirtualMachineRule)
{
    const struct {
        const wchar_t* code;
        const wchar_t* model;
        const wchar_t* kind;
    } cases[] = {
        {L"02", L"", L"未知计算机"},
        {L"04", L"", L"未知计算机"},
        {L"", L"", L"未知计算机"},
        {L"25", L"", L"未知计算机"},
        {L"0309", L"", L"未知计算机"},   // two chassis types match no row
        {L"3", L"", L"未知计算机"},      // the codes are compared whole
        {L"03", L"OptiPlex 7010", L"台式机"},
        {L"03", L"VMware Virtual Platform", L"虚拟机"},
        {L"01", L"Virtual Machine", L"虚拟机"},
        {L"03", L"my virtual box", L"台式机"},   // the rule is case-sensitive
        {L"10", L"Virtual Machine", L"笔记本"},  // only codes 01 and 03 ask for the model
        {L"0309", L"Virtual Machine", L"未知计算机"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8(c.kind), Utf8(MachineKindOf(c.code, c.model))) << Utf8(c.code) << " / " << Utf8(c.model);
}

// A one-dimensional VT_I4 array with lower bound 0. SafeArrayPutElement copies each value in at
// index i; the caller frees the array with VariantClear.
VARIANT IntArray(const std::vector<LONG>& values)
{
    VARIANT value;
    ::VariantInit(&value);
    value.vt = VT_ARRAY | VT_I4;
    value.parray = ::SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
    for (LONG i = 0; i < static_cast<LONG>(values.size()); ++i)
        ::SafeArrayPutElement(value.parray, &i, const_cast<LONG*>(&values[i]));
    return value;
}

TEST(VariantToTextTest, ConvertsTheKindsThatWmiAnswersWith)
{
    struct Case {
        const char* what;
        VARIANT value;
        const wchar_t* expected;
    };
    // The BSTR allocated below is held by both text and its Case copy, and it is freed once, when
    // the loop clears that Case.
    VARIANT i4 = {}, ui1 = {}, ui4 = {}, boolTrue = {}, boolFalse = {}, text = {}, date = {};
    i4.vt = VT_I4, i4.lVal = -5;
    ui1.vt = VT_UI1, ui1.bVal = 200;
    ui4.vt = VT_UI4, ui4.ulVal = 0x80000000u;   // comes out negative, as "%d" gives it
    boolTrue.vt = VT_BOOL, boolTrue.boolVal = VARIANT_TRUE;
    boolFalse.vt = VT_BOOL, boolFalse.boolVal = VARIANT_FALSE;
    text.vt = VT_BSTR, text.bstrVal = ::SysAllocString(L"Intel(R) Core(TM) i5");
    date.vt = VT_DATE, date.date = 1.0;
    // An array is written as its elements, each as a two-digit number placed one after another, so
    // {3, 9} gives "0309" and an empty array gives "".
    Case cases[] = {
        {"int", i4, L"-5"},
        {"byte", ui1, L"200"},
        {"unsigned", ui4, L"-2147483648"},
        {"true", boolTrue, L"是"},
        {"false", boolFalse, L"否"},
        {"string", text, L"Intel(R) Core(TM) i5"},
        {"one chassis type", IntArray({10}), L"10"},
        {"two chassis types", IntArray({3, 9}), L"0309"},
        {"empty array", IntArray({}), L""},
        {"other type", date, L"kept"},
    };
    for (Case& c : cases) {
        // Only the "kept" case starts with text, so it checks that a type the converter does not
        // handle leaves the output as it was.
        CString output = c.expected == std::wstring(L"kept") ? L"kept" : L"";
        VariantToText(c.value, output);
        EXPECT_EQ(Utf8(c.expected), Utf8(output)) << c.what;
        ::VariantClear(&c.value);
    }
}

TEST(VariantToTextTest, StopsAtFiveHundredTwentyElements)
{
    VARIANT value = IntArray(std::vector<LONG>(600, 7));
    CString output;
    VariantToText(value, output);
    // Each 7 is written as "07", two characters, and only the first 520 of the 600 elements are
    // written, which gives 1040.
    EXPECT_EQ(520 * 2, output.GetLength());
    ::VariantClear(&value);
}

// One MBR partition entry: its starting sector, written at byte 8 of the 16-byte entry, and its
// sector count, written at byte 12.
struct Entry {
    DWORD start;
    DWORD count;
};

// Entries go from byte 446 at 16-byte steps, and the 0x55 0xAA signature goes at bytes 510 and
// 511; entries not given stay all zero.
std::vector<BYTE> Sector(std::initializer_list<Entry> entries)
{
    std::vector<BYTE> sector(512, 0);
    int i = 0;
    for (const Entry& entry : entries) {
        BYTE* at = sector.data() + 446 + 16 * i++;
        std::memcpy(at + 8, &entry.start, 4);
        std::memcpy(at + 12, &entry.count, 4);
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return sector;
}

TEST(MbrSectorTest, FirstPartitionEntryAndOffset)
{
    struct Case {
        const char* what;
        std::vector<BYTE> sector;
        BOOL entry0First;
        double offsetMb;
    };
    // Offsets are start sector * 512 / 1048576, so 2048 gives 1 MB. An entry with a count of 0 or
    // a start of 0xFFFFFFFF is passed over. With none left, the offset is the 0xFFFFFFFF value
    // turned into MB, and on equal starts entry 0 counts as first.
    const Case cases[] = {
        {"one partition at 2048", Sector({{2048, 1000}}), TRUE, 1.0},
        {"XP alignment", Sector({{63, 1000}}), TRUE, 63.0 * 512 / 1048576},
        {"entry 1 lies first", Sector({{4096, 10}, {2048, 10}}), FALSE, 1.0},
        {"equal starts: the earlier entry", Sector({{2048, 10}, {2048, 10}}), TRUE, 1.0},
        {"entry 0 unused", Sector({{2048, 0}, {4096, 10}}), FALSE, 2.0},
        {"entry 0 at 0xFFFFFFFF does not count", Sector({{0xFFFFFFFF, 10}, {4096, 10}}), FALSE, 2.0},
        {"no entries", Sector({}), FALSE, 4294967295.0 * 512 / 1048576},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.entry0First, IsFirstPartitionEntry0(c.sector.data())) << c.what;
        EXPECT_DOUBLE_EQ(c.offsetMb, GetFirstPartitionOffsetMB(c.sector.data())) << c.what;
    }
}

TEST(MbrSectorTest, ReadsTheSimulatedDisksFirstSector)
{
    CSimulatedStorage& storage = SimulatedStorage();
    std::wstring error;
    // A single MBR disk whose only partition starts at 1 MB, installed so that ReadMbrSector reads
    // its sector 0.
    ASSERT_TRUE(storage.LoadText(L"[disk 0]\nproduct=SIM\nsizeMB=1024\nstyle=MBR\n"
                                 L"[disk 0 partition 1]\ntype=0x07\noffsetMB=1\nsizeMB=512\n",
                                 &error))
        << Utf8(error.c_str());
    InstallStorage(&storage);
    BYTE sector[512] = {};
    ASSERT_TRUE(ReadMbrSector(0, sector));
    EXPECT_EQ(0x55, sector[510]);
    EXPECT_EQ(0xAA, sector[511]);
    EXPECT_TRUE(IsFirstPartitionEntry0(sector));
    EXPECT_DOUBLE_EQ(1.0, GetFirstPartitionOffsetMB(sector));
    EXPECT_FALSE(ReadMbrSector(7, sector));   // no such disk
    InstallStorage(nullptr);
}

// True only when the call succeeds and reports this process as running under WOW64, that is a
// 32-bit process on 64-bit Windows.
bool WindowsIs64Bit()
{
    BOOL wow64 = FALSE;
    return ::IsWow64Process(::GetCurrentProcess(), &wow64) && wow64;
}

// WMI as Wine implements it: the same queries as the system check, and the texts that they
// give compared with what Wine itself answers.
TEST(WmiQueryTest, ReadsTheMachinesFactsForReal)
{
    CWmiQuery wmi;
    ASSERT_TRUE(wmi.IsConnected());
    CString rawCaption, servicePack;
    ASSERT_TRUE(wmi.QueryProperty(L"Win32_OperatingSystem", L"Caption", rawCaption));
    EXPECT_NE(-1, rawCaption.Find(L"Windows")) << Utf8(rawCaption);
    // The service pack is often absent; the return value is ignored and the text then stays empty.
    wmi.QueryProperty(L"Win32_OperatingSystem", L"CSDVersion", servicePack);
    CString caption;
    wmi.GetOsCaption(caption);
    const std::wstring bits = WindowsIs64Bit() ? L" 64位" : L" 32位";
    // The caption is expected to be the raw caption, the service pack and the bitness suffix
    // joined with nothing between them.
    EXPECT_EQ(Utf8(std::wstring(rawCaption) + std::wstring(servicePack) + bits), Utf8(caption));

    CString processor;
    // The WHERE clause is passed as part of the class argument.
    EXPECT_TRUE(wmi.QueryProperty(L"Win32_Processor WHERE (Name IS NOT NULL)", L"Name", processor));
    EXPECT_FALSE(processor.IsEmpty());

    CString chassis, model, kind;
    wmi.QueryProperty(L"Win32_SystemEnclosure", L"ChassisTypes", chassis);
    wmi.QueryProperty(L"Win32_ComputerSystem", L"Model", model);
    wmi.GetMachineKind(kind);
    // The expected kind is worked out again from the same two raw WMI values, so the test holds on
    // any machine Wine describes.
    EXPECT_EQ(Utf8(ExpectedKind(chassis, model)), Utf8(kind)) << "chassis " << Utf8(chassis) << ", model " << Utf8(model);

    // A class that does not exist leaves the text as it was.
    CString untouched = L"未知型号";
    EXPECT_FALSE(wmi.QueryProperty(L"Win32_NoSuchClass", L"Name", untouched));
    EXPECT_EQ(Utf8(L"未知型号"), Utf8(untouched));
}

TEST(WmiQueryTest, WithoutAConnectionEveryQueryFailsAndTheTextsStayUnknown)
{
    CWmiQuery wmi;
    wmi.Disconnect();
    CString board = L"before";
    EXPECT_FALSE(wmi.QueryProperty(L"Win32_BaseBoard", L"Product", board));
    EXPECT_EQ("before", Utf8(board));
    CString kind;
    wmi.GetMachineKind(kind);
    EXPECT_EQ(Utf8(L"未知计算机"), Utf8(kind));
    CString caption;
    wmi.GetOsCaption(caption);
    // Without a connection, the caption is only the bitness suffix.
    EXPECT_EQ(Utf8(WindowsIs64Bit() ? L" 64位" : L" 32位"), Utf8(caption));
}

TEST(SystemMemoryTest, InstalledMemoryIsWhatTheFirmwareOrTheSystemReports)
{
    MEMORYSTATUSEX status = {sizeof(status)};
    ASSERT_TRUE(::GlobalMemoryStatusEx(&status));
    ULONGLONG managed = 0;
    // TRUE skips the firmware figure, so the result must equal what GlobalMemoryStatusEx reports.
    GetInstalledMemory(managed, TRUE);
    EXPECT_EQ(status.ullTotalPhys, managed);

    // Without the skip flag: the firmware's figure in kilobytes, where the system has it.
    using InstalledMemoryFn = BOOL(WINAPI*)(PULONGLONG);
    // The function is looked up while running because kernel32 may not export it; the cast goes
    // through a plain function-pointer type.
    auto installedMemory = reinterpret_cast<InstalledMemoryFn>(reinterpret_cast<void (*)()>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "GetPhysicallyInstalledSystemMemory")));
    ULONGLONG kilobytes = 0;
    // The firmware gives kilobytes: for example, 8388608 KB times 1024 gives 8 GiB in bytes.
    const ULONGLONG expected =
        installedMemory && installedMemory(&kilobytes) ? kilobytes * 1024 : static_cast<ULONGLONG>(status.ullTotalPhys);
    ULONGLONG installed = 0;
    GetInstalledMemory(installed, FALSE);
    EXPECT_EQ(expected, installed);
    EXPECT_GT(installed, 0u);
}
}  // namespace
