// The description writer: what it writes reads back as the same machine, for every sample machine
// and for a machine that sets every value the format has.
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include "disk/SimulatedMachine.h"
#include "tests/disk/DiskTestSupport.h"

using namespace disktest;

namespace {

// Each name is a fixture file tests\fixtures\machines\<name>.ini under the source tree.
const wchar_t* const kSamples[] = {
    L"gpt-uefi", L"mbr-bios-images", L"mbr-bios", L"mbr-fresh", L"mbr-full-data", L"mbr-no-descriptor",
    L"mbr-no-room", L"usb-card-reader", L"usb-hdd", L"usb-none", L"usb-program-stick", L"usb-stick",
    L"usb-stick-all-volumes", L"usb-two-volumes", L"usb-ud-stick", L"xp-legacy",
};

// Every value of the format, those at their defaults left out, others with the forms a writer
// might get wrong: blanks at the ends of a label, sizes that are no whole megabytes, GPT fields.
const wchar_t kEveryValue[] = LR"([machine]
windows=M:\WINDOWS
removableVolumes=all

[drive R:]
type=cdrom
[drive S:]
type=remote

[disk 0]
vendor=ATA
product=SIM SSD
bus=nvme
sizeMB=122880
style=GPT
diskId={11111111-2222-3333-4444-555555555555}
fail=geometry,read

[disk 0 partition 1]
type=esp
id=AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE
attributes=0x8000000000000001
name=EFI system partition
offset=1048576
size=104857600
letter=S:
folder=%VARNIX_MACHINE_ROOT%\esp
fs=FAT32
freeMB=70.5

[disk 7]
number=3
path=\\?\usbstor#disk&ven_x#7#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}
vendor=SimUSB
product=Flash
bus=usb
removable=1
size=16008609792
style=MBR
slots=8
signature=0x5EED0101
mbrFile=%VARNIX_MACHINE_ROOT%\mbr.bin
udFolder=%VARNIX_MACHINE_ROOT%\usb-ud
udPrimaryMB=8
udExtendedMB=822
udCorrupted=1
bootCode=grub4dos

[disk 7 partition 2]
slot=3
type=0x1C
active=1
recognized=0
hiddenSectors=63
offset=32256
sizeMB=1000
letter=E:
folder=%VARNIX_MACHINE_ROOT%\usb
fs=NTFS
label=" USB DATA "
freeMB=999.25
fail=volume,freespace
)";

// The conversion goes through CStringA, so it uses the ANSI code page. It is only used for failure
// messages and trace labels.
std::string Narrow(const std::wstring& text)
{
    return std::string(CStringA(text.c_str()).GetString());
}

// The machine's description after one round through the writer and the reader.
void ExpectSameAfterRoundTrip(const SimulatedMachine& machine)
{
    // Matching text alone would miss a value the writer drops, because the reread machine would
    // drop it too. That is why every field is compared against the original below.
    const std::wstring written = DescribeMachine(machine);
    SimulatedMachine reread;
    std::wstring error;
    ASSERT_TRUE(ParseMachineDescription(written, reread, error)) << Narrow(error) << "\n" << Narrow(written);
    EXPECT_EQ(written, DescribeMachine(reread));
    // The counts are asserted before the loops so that a mismatch stops the check before the
    // second vector is indexed out of range.
    ASSERT_EQ(machine.disks.size(), reread.disks.size());
    EXPECT_EQ(machine.windowsFolder, reread.windowsFolder);
    EXPECT_EQ(machine.removableVolumesAll, reread.removableVolumesAll);
    ASSERT_EQ(machine.drives.size(), reread.drives.size());
    for (size_t d = 0; d < machine.drives.size(); ++d) {
        EXPECT_EQ(machine.drives[d].letter, reread.drives[d].letter);
        EXPECT_EQ(machine.drives[d].type, reread.drives[d].type);
    }
    for (size_t d = 0; d < machine.disks.size(); ++d) {
        const SimulatedDisk& a = machine.disks[d];
        const SimulatedDisk& b = reread.disks[d];
        EXPECT_EQ(a.path, b.path);
        EXPECT_EQ(a.number, b.number);
        EXPECT_EQ(a.vendor, b.vendor);
        EXPECT_EQ(a.product, b.product);
        EXPECT_EQ(a.busType, b.busType);
        EXPECT_EQ(a.removable, b.removable);
        EXPECT_EQ(a.sizeBytes, b.sizeBytes);
        EXPECT_EQ(a.style, b.style);
        EXPECT_EQ(a.slots, b.slots);
        EXPECT_EQ(a.signature, b.signature);
        EXPECT_EQ(0, memcmp(&a.diskId, &b.diskId, sizeof(GUID)));
        EXPECT_EQ(a.mbrFile, b.mbrFile);
        EXPECT_EQ(a.failOpen, b.failOpen);
        EXPECT_EQ(a.failDescriptor, b.failDescriptor);
        EXPECT_EQ(a.failGeometry, b.failGeometry);
        EXPECT_EQ(a.failNumber, b.failNumber);
        EXPECT_EQ(a.failLayout, b.failLayout);
        EXPECT_EQ(a.failRead, b.failRead);
        EXPECT_EQ(a.udFolder, b.udFolder);
        EXPECT_EQ(a.udPrimaryMB, b.udPrimaryMB);
        EXPECT_EQ(a.udExtendedMB, b.udExtendedMB);
        EXPECT_EQ(a.udCorrupted, b.udCorrupted);
        EXPECT_EQ(a.bootCode, b.bootCode);
        ASSERT_EQ(a.partitions.size(), b.partitions.size());
        for (size_t p = 0; p < a.partitions.size(); ++p) {
            const SimulatedPartition& x = a.partitions[p];
            const SimulatedPartition& y = b.partitions[p];
            EXPECT_EQ(x.number, y.number);
            EXPECT_EQ(x.slot, y.slot);
            EXPECT_EQ(x.mbrType, y.mbrType);
            EXPECT_EQ(x.active, y.active);
            EXPECT_EQ(x.recognized, y.recognized);
            EXPECT_EQ(x.hiddenSectors, y.hiddenSectors);
            EXPECT_EQ(0, memcmp(&x.gptType, &y.gptType, sizeof(GUID)));
            EXPECT_EQ(0, memcmp(&x.gptId, &y.gptId, sizeof(GUID)));
            EXPECT_EQ(x.gptAttributes, y.gptAttributes);
            EXPECT_EQ(x.gptName, y.gptName);
            EXPECT_EQ(x.offset, y.offset);
            EXPECT_EQ(x.length, y.length);
            EXPECT_EQ(x.letter, y.letter);
            EXPECT_EQ(x.folder, y.folder);
            EXPECT_EQ(x.fileSystem, y.fileSystem);
            EXPECT_EQ(x.label, y.label);
            EXPECT_EQ(x.freeMB, y.freeMB);
            EXPECT_EQ(x.failVolumeInfo, y.failVolumeInfo);
            EXPECT_EQ(x.failFreeSpace, y.failFreeSpace);
        }
    }
}

class MachineDescriptionWriterTest : public ::testing::Test {
protected:
    // Sets VARNIX_MACHINE_ROOT for each test. TearDown passes nullptr, which deletes the variable,
    // so nothing leaks into later tests.
    void SetUp() override { ::SetEnvironmentVariableW(L"VARNIX_MACHINE_ROOT", L"C:\\machine-root"); }
    void TearDown() override { ::SetEnvironmentVariableW(L"VARNIX_MACHINE_ROOT", nullptr); }
};

TEST_F(MachineDescriptionWriterTest, EverySampleMachineReadsBackAsWritten)
{
    for (const wchar_t* sample : kSamples) {
        SCOPED_TRACE(Narrow(sample));
        SimulatedMachine machine;
        std::wstring error;
        ASSERT_TRUE(LoadMachineDescription(SourcePath(std::wstring(L"tests\\fixtures\\machines\\") + sample + L".ini").c_str(),
                                           machine, error))
            << Narrow(error);
        ExpectSameAfterRoundTrip(machine);
    }
}

TEST_F(MachineDescriptionWriterTest, EveryValueOfTheFormatReadsBackAndFoldersKeepTheirRoot)
{
    SimulatedMachine machine;
    std::wstring error;
    ASSERT_TRUE(ParseMachineDescription(kEveryValue, machine, error)) << Narrow(error);
    // The quotes in the description keep the label's leading and trailing blanks.
    ASSERT_EQ(L" USB DATA ", machine.disks[1].partitions[0].label);
    ExpectSameAfterRoundTrip(machine);
    const std::wstring written = DescribeMachine(machine);
    // Although SetUp gives the variable a value, the writer must keep folders in their
    // %VARNIX_MACHINE_ROOT% form, not the expanded path.
    EXPECT_NE(std::wstring::npos, written.find(L"\nudFolder=%VARNIX_MACHINE_ROOT%\\usb-ud\n"));
    EXPECT_NE(std::wstring::npos, written.find(L"\nfolder=%VARNIX_MACHINE_ROOT%\\usb\n"));
    EXPECT_NE(std::wstring::npos, written.find(L"\nlabel=\" USB DATA \"\n"));
    // Written to a file whole, it loads as the same machine.
    testsupport::ScratchFolder folder;
    const std::wstring path = folder.Path() + L"\\machine.ini";
    // This round trip goes through a real file, so it covers saving and loading as well as the
    // text itself.
    ASSERT_TRUE(SaveMachineDescription(path.c_str(), machine, error)) << Narrow(error);
    SimulatedMachine loaded;
    ASSERT_TRUE(LoadMachineDescription(path.c_str(), loaded, error)) << Narrow(error);
    EXPECT_EQ(written, DescribeMachine(loaded));
}

// A tool saves the machine while someone else (the program, a test) has the description open to
// read it: the save waits for the reader instead of failing the tool.
TEST_F(MachineDescriptionWriterTest, ASaveWhileTheDescriptionIsOpenLandsOnceTheReaderIsDone)
{
    SimulatedMachine machine;
    std::wstring error;
    ASSERT_TRUE(ParseMachineDescription(kEveryValue, machine, error)) << Narrow(error);
    testsupport::ScratchFolder folder;
    const std::wstring path = folder.Path() + L"\\machine.ini";
    // An empty machine is saved first so that the file exists for the reader to open.
    ASSERT_TRUE(SaveMachineDescription(path.c_str(), SimulatedMachine(), error)) << Narrow(error);
    // The reader shares read access only, so the file cannot be opened for writing until this
    // handle closes.
    const HANDLE reader = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, reader);
    // The handle is closed after 500 ms, so the save below can succeed only by waiting at least
    // that long.
    std::thread readerDone([reader] {
        ::Sleep(500);
        ::CloseHandle(reader);
    });
    const bool saved = SaveMachineDescription(path.c_str(), machine, error);
    // The join comes before the ASSERT so that an early return never destroys a joinable
    // std::thread, which would terminate the program.
    readerDone.join();
    ASSERT_TRUE(saved) << Narrow(error);
    SimulatedMachine loaded;
    ASSERT_TRUE(LoadMachineDescription(path.c_str(), loaded, error)) << Narrow(error);
    EXPECT_EQ(DescribeMachine(machine), DescribeMachine(loaded));
}

}  // namespace
