// The USB maker's sample machines (tests/fixtures/machines/usb-*.ini) as the USB inventory reads
// them: each must hold the USB disks its name promises, beside the internal disk of mbr-bios.
#include <gtest/gtest.h>
#include <string>
#include "disk/DiskSizeText.h"
#include "disk/UsbDiskManager.h"
#include "tests/disk/DiskTestSupport.h"

using namespace disktest;

namespace {

struct SampleMachine {
    const wchar_t* name;
    // Each USB disk as "number:model:removable:size as the list shows it:letters", joined by blanks.
    const wchar_t* usbDisks;
    const wchar_t* letters;   // every fixed or removable letter of the machine
};

const SampleMachine kSamples[] = {
    {L"usb-none", L"", L"M:N:"},
    {L"usb-stick", L"1:SimUSB  Flash Disk 16G:1:17GB:E:", L"E:M:N:"},
    {L"usb-two-volumes", L"1:SimUSB  Flash Disk 16G:1:17GB:E:F:", L"E:F:M:N:"},
    {L"usb-stick-all-volumes", L"1:SimUSB  Flash Disk 16G:1:17GB:E:F:", L"E:F:M:N:"},
    {L"usb-hdd", L"1:SimUSB  Portable HDD 500G:0:501GB:E:", L"E:M:N:"},
    {L"usb-card-reader", L"1:Generic Card Reader:1:0bytes:", L"M:N:"},
    {L"usb-program-stick", L"1:SimUSB  Flash Disk 16G:1:17GB:E:", L"E:M:N:"},
};

std::string Narrow(const CString& text)
{
    return std::string(CStringA(text).GetString());
}

CString DescribeUsbDisks(const CUsbDiskManager& usb)
{
    CString text;
    for (INT_PTR i = 0; i < usb.m_arrDisks.GetSize(); ++i) {
        const usb_disk_info& disk = usb.m_arrDisks[i];
        CString letters;
        usb.AppendDiskLettersByPath(disk.devicePath, letters);
        CString line;
        const unsigned __int64 size = static_cast<unsigned __int64>(disk.sizeBytes);
        line.Format(L"%d:%s:%d:%s:%s", disk.diskNumber, disk.model.GetString(), disk.removableMedia,
                    FormatDiskSize(size).GetString(), letters.GetString());
        text += (text.IsEmpty() ? L"" : L" ") + line;
    }
    return text;
}

class UsbSampleMachinesTest : public ::testing::TestWithParam<SampleMachine> {
protected:
    MachineScope m_machine;   // installs the simulated storage
};

TEST_P(UsbSampleMachinesTest, ListsTheUsbDisksOfItsNameAndKeepsTheInternalDiskOut)
{
    const SampleMachine& sample = GetParam();
    std::wstring error;
    const std::wstring path = SourcePath(std::wstring(L"tests\\fixtures\\machines\\") + sample.name + L".ini");
    ASSERT_TRUE(SimulatedStorage().LoadFile(path.c_str(), &error)) << Narrow(error.c_str());
    CUsbDiskManager usb;
    usb.Refresh();
    EXPECT_EQ(Narrow(sample.usbDisks), Narrow(DescribeUsbDisks(usb)));
    // The internal disk's letters are there too; the CD-ROM is not.
    CString letters;
    for (INT_PTR i = 0; i < usb.m_arrDriveLetters.GetSize(); ++i)
        letters += usb.m_arrDriveLetters[i].driveLetter;
    EXPECT_EQ(Narrow(sample.letters), Narrow(letters));
}

INSTANTIATE_TEST_SUITE_P(Samples, UsbSampleMachinesTest, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<SampleMachine>& info) {
                             std::string name = Narrow(info.param.name);
                             for (char& c : name)
                                 c = c == '-' ? '_' : c;
                             return name;
                         });

}  // namespace
