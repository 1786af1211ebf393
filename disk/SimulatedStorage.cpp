// The simulated storage: every answer is built in the platform's own structures from the
// machine description, so the inventory reads it exactly as it reads a real machine's.
#include "disk/SimulatedStorage.h"
#include <winioctl.h>
#include <algorithm>
#include <cstring>
#include <cwctype>
#include "disk/WineDriveLinks.h"

namespace {
// Handles of the simulated devices: values no real handle of this process takes.
const UINT_PTR kHandleBase = 0x7A510000;

// The common 255-head, 63-sector translation; DescribeMedia derives the cylinder count from the
// disk size with it.
const DWORD kHeads = 255;
const DWORD kSectorsPerTrack = 63;

// Accepts only "X:" or "X:\" with an ASCII letter and returns the letter in upper case: "c:" gives
// 'C', while "C:\x" and "CD:" give 0.
wchar_t LetterOf(LPCWSTR root)
{
    if (!root || !std::iswalpha(root[0]) || root[0] > 0x7F || root[1] != L':')
        return 0;
    if (root[2] != L'\0' && !(root[2] == L'\\' && root[3] == L'\0'))
        return 0;
    return static_cast<wchar_t>(std::towupper(root[0]));
}

// The trailing %lc catches anything after the partition number: swscanf then returns 3 and the
// target is rejected. "\Device\Harddisk1\Partition2" gives disk 1 and partition 2.
bool ParseTarget(LPCWSTR target, int& disk, int& partition)
{
    unsigned diskNumber = 0, partitionNumber = 0;
    wchar_t rest = 0;
    if (!target || swscanf(target, L"\\Device\\Harddisk%u\\Partition%u%lc", &diskNumber, &partitionNumber, &rest) != 2)
        return false;
    disk = static_cast<int>(diskNumber);
    partition = static_cast<int>(partitionNumber);
    return true;
}

// Copies at most size-1 characters and always terminates, so a buffer that is too short receives a
// cut-off text rather than a failure. A null buffer or a size of zero writes nothing.
void CopyAnsi(const std::wstring& text, LPWSTR buffer, DWORD size)
{
    if (!buffer || size == 0)
        return;
    const size_t length = std::min<size_t>(text.size(), size - 1);
    wmemcpy(buffer, text.c_str(), length);
    buffer[length] = L'\0';
}
}  // namespace

CSimulatedStorage& SimulatedStorage()
{
    // Never destroyed: the application object's end still takes lent letters back through it.
    static CSimulatedStorage* storage = new CSimulatedStorage();
    return *storage;
}

CSimulatedStorage::~CSimulatedStorage()
{
    ReleaseLentLetters();
}

// Loads only once, from the file named by VARNIX_MACHINE. The flag is set before loading, so a
// missing or failed description is never retried and the machine stays empty. A path too long for
// the buffer counts as unset. After a parse failure m_descriptionPath is still kept, so
// SetVolumeLabel later saves to that file, and WatchForChanges runs either way.
void CSimulatedStorage::EnsureLoaded()
{
    if (m_bLoaded)
        return;
    m_bLoaded = true;
    wchar_t path[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"VARNIX_MACHINE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return;
    std::wstring error;
    m_descriptionPath = path;
    if (!LoadMachineDescription(path, m_machine, error)) {
        m_machine = SimulatedMachine();
        ::OutputDebugStringW((L"Simulated machine not loaded: " + error + L"\n").c_str());
    }
    WatchForChanges();
}

// Even a failed load replaces the machine, with an empty one, so a bad description never leaves
// the previous machine in place. The parser's message goes to error when one is given.
bool CSimulatedStorage::LoadFile(LPCWSTR path, std::wstring* error)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SimulatedMachine machine;
    std::wstring message;
    const bool loaded = LoadMachineDescription(path, machine, message);
    SetMachine(loaded ? machine : SimulatedMachine());
    if (error)
        *error = message;
    return loaded;
}

// Works as LoadFile does, but parses the text directly instead of a file.
bool CSimulatedStorage::LoadText(const std::wstring& text, std::wstring* error)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    SimulatedMachine machine;
    std::wstring message;
    const bool loaded = ParseMachineDescription(text, machine, message);
    SetMachine(loaded ? machine : SimulatedMachine());
    if (error)
        *error = message;
    return loaded;
}

// Lent letters (linked ones are unlinked) and open handles are both dropped before the swap,
// because they hold disk and partition indexes into the old machine. Handles given out earlier
// then fail as invalid. Setting m_bLoaded keeps EnsureLoaded from replacing this machine with the
// file's.
void CSimulatedStorage::SetMachine(const SimulatedMachine& machine)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    ReleaseLentLetters();
    m_devices.clear();
    m_machine = machine;
    m_bLoaded = true;
}

// The reference points at the stored machine, so a later SetMachine or SetVolumeLabel changes what
// the caller sees through it.
const SimulatedMachine& CSimulatedStorage::Machine()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    return m_machine;
}

// Only letters that DefineDosDevice managed to link to a folder are unlinked; every entry is
// forgotten either way.
void CSimulatedStorage::ReleaseLentLetters()
{
    for (const auto& [letter, lent] : m_lentLetters) {
        if (lent.linked) {
            const wchar_t name[] = {letter, L':', 0};
            UnlinkDriveLetter(name);
        }
    }
    m_lentLetters.clear();
}

// Links each partition whose letter leads to files. Writing the call before "&& all" makes every
// link still get tried after an earlier one fails; the result is false if any link failed.
bool CSimulatedStorage::LinkMachineLetters()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    bool all = true;
    for (const SimulatedDisk& disk : m_machine.disks) {
        for (const SimulatedPartition& partition : disk.partitions) {
            if (LetterLeadsToFiles(partition))
                all = LinkDriveLetter(partition.letter.c_str(), partition.folder.c_str(), true) && all;
        }
    }
    return all;
}

// Unlinks every lettered partition that has a folder, including those without a file system, which
// LinkMachineLetters does not link.
void CSimulatedStorage::UnlinkMachineLetters()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    for (const SimulatedDisk& disk : m_machine.disks) {
        for (const SimulatedPartition& partition : disk.partitions) {
            if (!partition.letter.empty() && !partition.folder.empty())
                UnlinkDriveLetter(partition.letter.c_str());
        }
    }
}

std::vector<std::wstring> CSimulatedStorage::LentLetters() const
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<std::wstring> letters;
    // The letters come out in the map's order, each as "X:".
    for (const auto& entry : m_lentLetters)
        letters.push_back(std::wstring(1, entry.first) + L":");
    return letters;
}

// Sets the last error and returns FALSE, so a caller reads the failure just as it would from the
// platform call.
BOOL CSimulatedStorage::Fail(DWORD error) const
{
    ::SetLastError(error);
    return FALSE;
}

// Handles are kHandleBase plus four times the slot, so kHandleBase+8 is slot 2. A value below the
// base, not a multiple of 4 from it, beyond the table, or on a freed slot gives null.
const CSimulatedStorage::OpenDeviceEntry* CSimulatedStorage::Entry(HANDLE device) const
{
    const UINT_PTR value = reinterpret_cast<UINT_PTR>(device);
    if (value < kHandleBase || (value - kHandleBase) % 4 != 0)
        return nullptr;
    const size_t index = (value - kHandleBase) / 4;
    if (index >= m_devices.size() || !m_devices[index].inUse)
        return nullptr;
    return &m_devices[index];
}

// Looks in a fixed order: partition letters (the first disk and partition with a match wins), then
// the media letters of removable disks, then lent letters. The results are indexes into the
// vectors, not disk or partition numbers.
bool CSimulatedStorage::FindLetter(LPCWSTR root, int& disk, int& partition, bool* lent) const
{
    const wchar_t letter = LetterOf(root);
    if (!letter)
        return false;
    for (size_t d = 0; d < m_machine.disks.size(); ++d) {
        const auto& partitions = m_machine.disks[d].partitions;
        for (size_t p = 0; p < partitions.size(); ++p) {
            if (!partitions[p].letter.empty() && partitions[p].letter[0] == letter) {
                disk = static_cast<int>(d);
                partition = static_cast<int>(p);
                if (lent)
                    *lent = false;
                return true;
            }
        }
    }
    // A removable disk without a partition still shows its letter, as Windows keeps the drive
    // of an empty or unformatted medium.
    for (size_t d = 0; d < m_machine.disks.size(); ++d) {
        const std::wstring& medium = m_machine.disks[d].mediaLetter;
        if (m_machine.disks[d].removable && !medium.empty() && std::towupper(medium[0]) == std::towupper(letter)) {
            disk = static_cast<int>(d);
            partition = kMediumVolume;
            if (lent)
                *lent = false;
            return true;
        }
    }
    const auto found = m_lentLetters.find(letter);
    // A lent letter whose target names no described partition keeps partition -1 and is not found
    // here, although GetLogicalDriveStrings still lists it.
    if (found == m_lentLetters.end() || found->second.partition < 0)
        return false;
    disk = found->second.disk;
    partition = found->second.partition;
    if (lent)
        *lent = true;
    return true;
}

// Fills at most maxPaths entries in enumeration order and returns how many were written.
int CSimulatedStorage::EnumDiskInterfacePaths(CString* paths, int maxPaths)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    int count = 0;
    for (const SimulatedDisk& disk : m_machine.disks) {
        if (count == maxPaths)
            break;
        paths[count++] = disk.path.c_str();
    }
    return count;
}

// Takes three path forms. "\\.\X:" opens the volume behind a letter, "\\.\PhysicalDriveN" opens
// the disk numbered N, and any other path is compared without regard to case against the disks'
// interface paths. Opening by letter fails at once when FindLetter knows the letter, or when the
// machine has lent it without a described partition.
HANDLE CSimulatedStorage::OpenDevice(LPCWSTR path)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    OpenDeviceEntry entry;
    entry.inUse = true;
    const std::wstring text = path ? path : L"";
    unsigned physical = 0;
    wchar_t rest = 0;
    if (text.size() > 4 && text.compare(0, 4, L"\\\\.\\") == 0 && LetterOf(text.c_str() + 4)) {
        if (!FindLetter(text.c_str() + 4, entry.disk, entry.partition)) {
            ::SetLastError(ERROR_FILE_NOT_FOUND);
            return INVALID_HANDLE_VALUE;
        }
    } else if (swscanf(text.c_str(), L"\\\\.\\PhysicalDrive%u%lc", &physical, &rest) == 1) {
        for (size_t d = 0; d < m_machine.disks.size(); ++d) {
            // When several disks share a number, the last one wins. A disk with failNumber cannot
            // be opened by its number.
            if (m_machine.disks[d].number == static_cast<int>(physical) && !m_machine.disks[d].failNumber)
                entry.disk = static_cast<int>(d);
        }
    } else {
        for (size_t d = 0; d < m_machine.disks.size(); ++d) {
            if (_wcsicmp(m_machine.disks[d].path.c_str(), text.c_str()) == 0)
                entry.disk = static_cast<int>(d);
        }
    }
    // failOpen refuses only opens whose partition index is negative, such as the whole disk; a
    // partition's volume opened by letter still succeeds.
    if (entry.disk < 0 || (entry.partition < 0 && m_machine.disks[entry.disk].failOpen)) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // Reuses the first free slot, so handle values repeat after a close: with slots 0 and 1 open
    // and slot 0 closed, the next open returns kHandleBase again.
    size_t slot = 0;
    while (slot < m_devices.size() && m_devices[slot].inUse)
        ++slot;
    if (slot == m_devices.size())
        m_devices.push_back(entry);
    else
        m_devices[slot] = entry;
    return reinterpret_cast<HANDLE>(kHandleBase + slot * 4);
}

// An unknown handle is ignored. The slot is only marked free, not removed, so the other handles
// keep their indexes.
void CSimulatedStorage::CloseDevice(HANDLE device)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const OpenDeviceEntry* entry = Entry(device);
    if (entry)
        m_devices[entry - m_devices.data()].inUse = false;
}

// The device number and the volume extents are answered for any open handle; the other queries
// need a whole-disk handle. The returned count is zeroed first, so every failure reports 0 bytes.
BOOL CSimulatedStorage::DeviceIoControl(HANDLE device, DWORD code, void* input, DWORD inputSize, void* output,
                                        DWORD outputSize, DWORD* returned)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const OpenDeviceEntry* entry = Entry(device);
    if (!entry)
        return Fail(ERROR_INVALID_HANDLE);
    if (entry->disk < 0)
        return Fail(ERROR_DEVICE_NOT_CONNECTED);
    DWORD ignored = 0;
    if (!returned)
        returned = &ignored;
    *returned = 0;
    const SimulatedDisk& disk = m_machine.disks[entry->disk];

    if (code == IOCTL_STORAGE_GET_DEVICE_NUMBER) {
        if (disk.failNumber)
            return Fail(ERROR_INVALID_FUNCTION);
        if (outputSize < sizeof(STORAGE_DEVICE_NUMBER))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        STORAGE_DEVICE_NUMBER number = {};
        number.DeviceType = FILE_DEVICE_DISK;
        number.DeviceNumber = static_cast<DWORD>(disk.number);
        // A handle with a negative partition index, such as the whole disk, reports partition
        // number 0.
        number.PartitionNumber = entry->partition < 0 ? 0 : disk.partitions[entry->partition].number;
        memcpy(output, &number, sizeof(number));
        *returned = sizeof(number);
        return TRUE;
    }
    if (code == IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS) {
        // A basic volume lies in one extent, its partition's; a disk is no volume. A removable
        // disk's letter without a partition is not described further.
        if (entry->partition < 0)
            return Fail(ERROR_INVALID_FUNCTION);
        if (outputSize < sizeof(VOLUME_DISK_EXTENTS))
            return Fail(ERROR_INSUFFICIENT_BUFFER);
        const SimulatedPartition& partition = disk.partitions[entry->partition];
        VOLUME_DISK_EXTENTS extents = {};
        extents.NumberOfDiskExtents = 1;
        extents.Extents[0].DiskNumber = static_cast<DWORD>(disk.number);
        extents.Extents[0].StartingOffset.QuadPart = static_cast<LONGLONG>(partition.offset);
        extents.Extents[0].ExtentLength.QuadPart = static_cast<LONGLONG>(partition.length);
        memcpy(output, &extents, sizeof(extents));
        *returned = sizeof(extents);
        return TRUE;
    }
    if (entry->partition != kWholeDisk)
        return Fail(ERROR_INVALID_FUNCTION);   // a volume answers only its number and extents here
    switch (code) {
    case IOCTL_STORAGE_QUERY_PROPERTY: {
        const auto* query = static_cast<const STORAGE_PROPERTY_QUERY*>(input);
        // Only the standard device-property query is answered; any other query fails as an invalid
        // parameter before failDescriptor is checked.
        if (!query || inputSize < sizeof(STORAGE_PROPERTY_QUERY) || query->PropertyId != StorageDeviceProperty ||
            query->QueryType != PropertyStandardQuery)
            return Fail(ERROR_INVALID_PARAMETER);
        if (disk.failDescriptor)
            return Fail(ERROR_INVALID_FUNCTION);
        return DescribeDisk(disk, output, outputSize, returned);
    }
    case IOCTL_STORAGE_GET_MEDIA_TYPES_EX:
        if (disk.failGeometry)
            return Fail(ERROR_INVALID_FUNCTION);
        return DescribeMedia(disk, output, outputSize, returned);
    case IOCTL_DISK_GET_DRIVE_LAYOUT_EX:
        if (disk.failLayout)
            return Fail(ERROR_INVALID_FUNCTION);
        return DescribeLayout(disk, output, outputSize, returned);
    default:
        return Fail(ERROR_INVALID_FUNCTION);
    }
}

// Builds the descriptor and its strings in one byte buffer. The vendor and product offsets point
// past the fixed structure, and each string ends with a NUL: a USB vendor "AB" takes 9 bytes, "AB"
// plus six blanks plus NUL. The structure is copied over the zeroed start last, once Size knows
// the total length.
BOOL CSimulatedStorage::DescribeDisk(const SimulatedDisk& disk, void* output, DWORD outputSize, DWORD* returned) const
{
    std::string bytes(sizeof(STORAGE_DEVICE_DESCRIPTOR), '\0');
    STORAGE_DEVICE_DESCRIPTOR descriptor = {};
    descriptor.Version = sizeof(STORAGE_DEVICE_DESCRIPTOR);
    descriptor.DeviceType = 0;   // direct-access device
    descriptor.RemovableMedia = disk.removable ? TRUE : FALSE;
    descriptor.BusType = static_cast<STORAGE_BUS_TYPE>(disk.busType);
    if (!disk.vendor.empty()) {
        descriptor.VendorIdOffset = static_cast<DWORD>(bytes.size());
        bytes += disk.vendor;
        // A USB disk answers with its SCSI inquiry, whose vendor field is eight characters,
        // padded with blanks.
        if (disk.busType == BusTypeUsb && disk.vendor.size() < 8)
            bytes.append(8 - disk.vendor.size(), ' ');
        bytes.push_back('\0');
    }
    if (!disk.product.empty()) {
        descriptor.ProductIdOffset = static_cast<DWORD>(bytes.size());
        bytes += disk.product;
        bytes.push_back('\0');
    }
    descriptor.Size = static_cast<DWORD>(bytes.size());
    memcpy(&bytes[0], &descriptor, sizeof(descriptor));
    if (outputSize < sizeof(STORAGE_DESCRIPTOR_HEADER))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    // Like the platform: what fits is returned, and Size tells the whole.
    const DWORD copied = std::min<DWORD>(outputSize, static_cast<DWORD>(bytes.size()));
    memcpy(output, bytes.data(), copied);
    *returned = copied;
    return TRUE;
}

// Reports one media record. Cylinders are the size divided by 255×63×bytesPerSector, rounded down:
// a 16 GiB disk with 512-byte sectors gives 17179869184 / 8225280 = 2088.
BOOL CSimulatedStorage::DescribeMedia(const SimulatedDisk& disk, void* output, DWORD outputSize, DWORD* returned) const
{
    if (outputSize < sizeof(GET_MEDIA_TYPES))
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    GET_MEDIA_TYPES media = {};
    media.DeviceType = FILE_DEVICE_DISK;
    media.MediaInfoCount = 1;
    auto& info = media.MediaInfo[0].DeviceSpecific.DiskInfo;
    info.Cylinders.QuadPart = static_cast<LONGLONG>(disk.sizeBytes / (kHeads * kSectorsPerTrack * disk.bytesPerSector));
    info.MediaType = static_cast<STORAGE_MEDIA_TYPE>(disk.removable ? RemovableMedia : FixedMedia);
    info.TracksPerCylinder = kHeads;
    info.SectorsPerTrack = kSectorsPerTrack;
    info.BytesPerSector = disk.bytesPerSector;
    info.NumberMediaSides = 1;
    info.MediaCharacteristics = MEDIA_CURRENTLY_MOUNTED | MEDIA_READ_WRITE;
    memcpy(output, &media, sizeof(media));
    *returned = sizeof(media);
    return TRUE;
}

BOOL CSimulatedStorage::DescribeLayout(const SimulatedDisk& disk, void* output, DWORD outputSize, DWORD* returned) const
{
    std::vector<const SimulatedPartition*> entries;
    if (disk.style == PARTITION_STYLE_MBR) {
        // The MBR table has the given slot count, or else the partition count rounded up to a
        // multiple of 4 with at least 4: five partitions give 8 entries.
        size_t slots = disk.slots > 0 ? static_cast<size_t>(disk.slots) : std::max<size_t>(4, (disk.partitions.size() + 3) / 4 * 4);
        entries.assign(slots, nullptr);
        for (const SimulatedPartition& partition : disk.partitions) {
            // A pinned partition takes its own slot and may replace one already placed there. An
            // unpinned one searches from slot 0 each time for the first empty entry, and the table
            // grows when a slot lies beyond it.
            size_t slot = partition.slot >= 0 ? static_cast<size_t>(partition.slot) : 0;
            if (partition.slot < 0) {
                while (slot < entries.size() && entries[slot])
                    ++slot;
            }
            if (slot >= entries.size())
                entries.resize(slot + 1, nullptr);
            entries[slot] = &partition;
        }
    } else if (disk.style == PARTITION_STYLE_GPT) {
        for (const SimulatedPartition& partition : disk.partitions)
            entries.push_back(&partition);
    }
    const size_t header = offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry);
    // Room for at least one entry is demanded even with none, as on a RAW disk. The returned size
    // counts only the real entries, so a RAW disk reports the header alone.
    const size_t needed = header + std::max<size_t>(entries.size(), 1) * sizeof(PARTITION_INFORMATION_EX);
    if (outputSize < needed)
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    memset(output, 0, needed);
    auto* layout = static_cast<DRIVE_LAYOUT_INFORMATION_EX*>(output);
    layout->PartitionStyle = static_cast<DWORD>(disk.style);
    layout->PartitionCount = static_cast<DWORD>(entries.size());
    if (disk.style == PARTITION_STYLE_MBR) {
        layout->Mbr.Signature = disk.signature;
    } else if (disk.style == PARTITION_STYLE_GPT) {
        layout->Gpt.DiskId = disk.diskId;
        // The first 34 sectors (protective MBR, header and a 32-sector table of 128 entries) and
        // the last 33 (backup table and header) are not usable, 67 in all. With 512-byte sectors
        // the usable area starts at 17408.
        layout->Gpt.StartingUsableOffset.QuadPart = 34 * disk.bytesPerSector;
        layout->Gpt.UsableLength.QuadPart = static_cast<LONGLONG>(disk.sizeBytes) - 67 * disk.bytesPerSector;
        layout->Gpt.MaxPartitionCount = 128;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        PARTITION_INFORMATION_EX& entry = layout->PartitionEntry[i];
        entry.PartitionStyle = static_cast<PARTITION_STYLE>(disk.style);
        const SimulatedPartition* partition = entries[i];
        if (!partition)
            continue;   // an unused MBR slot: all zeros, number 0
        entry.StartingOffset.QuadPart = static_cast<LONGLONG>(partition->offset);
        entry.PartitionLength.QuadPart = static_cast<LONGLONG>(partition->length);
        entry.PartitionNumber = static_cast<DWORD>(partition->number);
        if (disk.style == PARTITION_STYLE_MBR) {
            entry.Mbr.PartitionType = partition->mbrType;
            entry.Mbr.BootIndicator = partition->active ? TRUE : FALSE;
            entry.Mbr.RecognizedPartition = partition->recognized ? TRUE : FALSE;
            entry.Mbr.HiddenSectors = partition->hiddenSectors;
        } else {
            entry.Gpt.PartitionType = partition->gptType;
            entry.Gpt.PartitionId = partition->gptId;
            entry.Gpt.Attributes = partition->gptAttributes;
            // Copies at most 36 characters, the size of the Name field. The earlier memset leaves
            // shorter names terminated, while a 36-character name fills the field with no
            // terminator.
            wcsncpy(entry.Gpt.Name, partition->gptName.c_str(), 36);
        }
    }
    *returned = static_cast<DWORD>(header + entries.size() * sizeof(PARTITION_INFORMATION_EX));
    return TRUE;
}

// Works only on a whole-disk handle, with offset and size in whole sectors inside the disk. Every
// byte reads as zero except sector 0 in a read that starts at offset 0. That sector comes from
// mbrFile (its first 512 bytes at most) or is built from the layout.
BOOL CSimulatedStorage::ReadSectors(HANDLE device, ULONGLONG offset, void* buffer, DWORD size)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    const OpenDeviceEntry* entry = Entry(device);
    if (!entry || entry->partition != kWholeDisk)
        return Fail(ERROR_INVALID_HANDLE);
    if (entry->disk < 0)
        return Fail(ERROR_DEVICE_NOT_CONNECTED);
    const SimulatedDisk& disk = m_machine.disks[entry->disk];
    if (disk.failRead || offset % disk.bytesPerSector != 0 || size % disk.bytesPerSector != 0)
        return Fail(ERROR_INVALID_PARAMETER);
    // A read running past the end fails: 8 sectors from the disk's last sector give
    // ERROR_SECTOR_NOT_FOUND.
    if (offset + size > disk.sizeBytes)
        return Fail(ERROR_SECTOR_NOT_FOUND);
    memset(buffer, 0, size);
    if (offset != 0 || size == 0)
        return TRUE;
    BYTE* sector = static_cast<BYTE*>(buffer);
    if (!disk.mbrFile.empty()) {
        HANDLE file = ::CreateFileW(disk.mbrFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // Returns FALSE with the last error that CreateFileW left.
        if (file == INVALID_HANDLE_VALUE)
            return FALSE;
        DWORD read = 0;
        const BOOL ok = ::ReadFile(file, sector, std::min<DWORD>(size, 512), &read, nullptr);
        ::CloseHandle(file);
        return ok;
    }
    if (disk.style == PARTITION_STYLE_RAW)
        return TRUE;
    // Fills the 16-byte record at 446 + 16×slot: status, start CHS, type, end CHS, then the first
    // LBA and the sector count, little-endian on x86. Values over 32 bits are clamped to
    // 0xFFFFFFFF.
    auto writeEntry = [&](int slot, BYTE status, BYTE type, ULONGLONG firstSector, ULONGLONG sectors) {
        BYTE* record = sector + 446 + slot * 16;
        record[0] = status;
        record[1] = 0xFE; record[2] = 0xFF; record[3] = 0xFF;   // CHS beyond reach: LBA only
        record[4] = type;
        record[5] = 0xFE; record[6] = 0xFF; record[7] = 0xFF;
        const DWORD lba = static_cast<DWORD>(std::min<ULONGLONG>(firstSector, 0xFFFFFFFF));
        const DWORD count = static_cast<DWORD>(std::min<ULONGLONG>(sectors, 0xFFFFFFFF));
        memcpy(record + 8, &lba, 4);
        memcpy(record + 12, &count, 4);
    };
    if (disk.style == PARTITION_STYLE_GPT) {
        // A single entry of type 0xEE runs from LBA 1 to the end of the disk: a 1,000,000-sector
        // disk gives a count of 999,999.
        writeEntry(0, 0, 0xEE, 1, disk.sizeBytes / disk.bytesPerSector - 1);   // the protective entry
    } else {
        // The MBR disk signature sits at byte 440, just ahead of the partition table.
        memcpy(sector + 440, &disk.signature, 4);
        int next = 0;
        for (const SimulatedPartition& partition : disk.partitions) {
            // Unlike DescribeLayout, an unpinned partition takes the slot after the previous
            // partition's: a partition pinned to slot 2 followed by an unpinned one puts the
            // second in slot 3. Slots from 4 on are left out of the four-entry table.
            const int slot = partition.slot >= 0 ? partition.slot : next;
            next = slot + 1;
            if (slot < 4)
                writeEntry(slot, partition.active ? 0x80 : 0x00, partition.mbrType, partition.offset / disk.bytesPerSector,
                           partition.length / disk.bytesPerSector);
        }
    }
    // The 55 AA boot signature in the last two bytes marks the sector as an MBR.
    sector[510] = 0x55;
    sector[511] = 0xAA;
    return TRUE;
}

// Gathers partition letters, removable media letters, other drives and lent letters, then sorts
// them and removes duplicates. Each letter becomes "X:\" plus NUL, with one more NUL at the end,
// so three letters need 13 characters. It returns 12 on success, the needed size when the buffer
// is too small, or 0 when there are no letters.
DWORD CSimulatedStorage::GetLogicalDriveStrings(DWORD bufferLength, LPWSTR buffer)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    std::vector<wchar_t> letters;
    for (const SimulatedDisk& disk : m_machine.disks) {
        for (const SimulatedPartition& partition : disk.partitions) {
            if (!partition.letter.empty())
                letters.push_back(partition.letter[0]);
        }
    }
    for (const SimulatedDisk& disk : m_machine.disks) {
        if (disk.removable && !disk.mediaLetter.empty())
            letters.push_back(static_cast<wchar_t>(std::towupper(disk.mediaLetter[0])));
    }
    for (const SimulatedDrive& drive : m_machine.drives)
        letters.push_back(drive.letter[0]);
    for (const auto& entry : m_lentLetters)
        letters.push_back(entry.first);
    std::sort(letters.begin(), letters.end());
    letters.erase(std::unique(letters.begin(), letters.end()), letters.end());
    const DWORD needed = static_cast<DWORD>(letters.size() * 4 + 1);
    if (!buffer || bufferLength < needed)
        return letters.empty() ? 0 : needed;
    LPWSTR out = buffer;
    for (wchar_t letter : letters) {
        *out++ = letter;
        *out++ = L':';
        *out++ = L'\\';
        *out++ = L'\0';
    }
    *out = L'\0';
    return needed - 1;
}

UINT CSimulatedStorage::GetDriveType(LPCWSTR root)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    const wchar_t letter = LetterOf(root);
    if (!letter)
        return DRIVE_NO_ROOT_DIR;
    int disk = -1, partition = -1;
    bool lent = false;
    // A described partition or medium is removable or fixed by its disk's flag. A lent letter
    // counts only when DefineDosDevice linked it to a folder.
    if (FindLetter(root, disk, partition, &lent)) {
        if (lent && !m_lentLetters.at(letter).linked)
            return DRIVE_NO_ROOT_DIR;   // as under Wine: a defined letter that reaches no files
        return m_machine.disks[disk].removable ? DRIVE_REMOVABLE : DRIVE_FIXED;
    }
    for (const SimulatedDrive& drive : m_machine.drives) {
        if (drive.letter[0] == letter)
            return drive.type;
    }
    // A lent letter whose target names no described partition is defined but reaches no root.
    if (m_lentLetters.count(letter))
        return DRIVE_NO_ROOT_DIR;
    // Letters the machine does not describe are as the platform has them, so a letter that
    // Wine or another program uses is never lent.
    const wchar_t realRoot[] = {letter, L':', L'\\', 0};
    return ::GetDriveTypeW(realRoot);
}

BOOL CSimulatedStorage::GetVolumeInformation(LPCWSTR root, LPWSTR label, DWORD labelSize, LPWSTR fileSystem,
                                             DWORD fileSystemSize)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    int disk = -1, partition = -1;
    // GetDriveType locks the same recursive mutex again, and it refuses letters lent without
    // files.
    if (!FindLetter(root, disk, partition) || GetDriveType(root) == DRIVE_NO_ROOT_DIR)
        return Fail(ERROR_PATH_NOT_FOUND);
    if (partition == kMediumVolume)
        return Fail(ERROR_UNRECOGNIZED_VOLUME);   // a medium without a file system
    const SimulatedPartition& volume = m_machine.disks[disk].partitions[partition];
    if (volume.failVolumeInfo || volume.fileSystem.empty())
        return Fail(ERROR_UNRECOGNIZED_VOLUME);
    // Each text is cut down to fit its buffer rather than failing.
    CopyAnsi(volume.label, label, labelSize);
    CopyAnsi(volume.fileSystem, fileSystem, fileSystemSize);
    return TRUE;
}

// Changes the label in memory, then saves the whole description to the file taken from
// VARNIX_MACHINE so that other readers see it. Without that path only the memory changes. If the
// save fails, the new label still stays in memory. A null label clears the label.
BOOL CSimulatedStorage::SetVolumeLabel(LPCWSTR root, LPCWSTR label)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    int disk = -1, partition = -1;
    if (!FindLetter(root, disk, partition) || GetDriveType(root) == DRIVE_NO_ROOT_DIR)
        return Fail(ERROR_PATH_NOT_FOUND);
    if (partition == kMediumVolume)
        return Fail(ERROR_UNRECOGNIZED_VOLUME);   // a medium without a file system
    SimulatedPartition& volume = m_machine.disks[disk].partitions[partition];
    if (volume.fileSystem.empty())
        return Fail(ERROR_UNRECOGNIZED_VOLUME);
    volume.label = label ? label : L"";
    std::wstring error;
    if (!m_descriptionPath.empty() && !SaveMachineDescription(m_descriptionPath.c_str(), m_machine, error))
        return Fail(ERROR_WRITE_FAULT);
    return TRUE;
}

BOOL CSimulatedStorage::GetDiskFreeSpaceEx(LPCWSTR root, ULONGLONG* freeBytesToCaller)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    int disk = -1, partition = -1;
    if (!FindLetter(root, disk, partition) || GetDriveType(root) == DRIVE_NO_ROOT_DIR)
        return Fail(ERROR_PATH_NOT_FOUND);
    if (partition == kMediumVolume)
        return Fail(ERROR_UNRECOGNIZED_VOLUME);   // a medium without a file system
    const SimulatedPartition& volume = m_machine.disks[disk].partitions[partition];
    if (volume.failFreeSpace)
        return Fail(ERROR_NOT_READY);
    *freeBytesToCaller = static_cast<ULONGLONG>(volume.freeMB * 1024 * 1024);
    return TRUE;
}

// Only the raw-target form is handled. Removing a definition needs a lent letter and, with an
// exact match, the same target text; a linked letter must unlink first, or it stays lent. A new
// letter must be unused everywhere: described, already lent, or known to the real platform.
BOOL CSimulatedStorage::DefineDosDevice(DWORD flags, LPCWSTR deviceName, LPCWSTR targetPath)
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    const wchar_t letter = LetterOf(deviceName);
    if (!letter || !(flags & DDD_RAW_TARGET_PATH))
        return Fail(ERROR_INVALID_PARAMETER);
    if (flags & DDD_REMOVE_DEFINITION) {
        const auto found = m_lentLetters.find(letter);
        if (found == m_lentLetters.end() ||
            ((flags & DDD_EXACT_MATCH_ON_REMOVE) && (!targetPath || found->second.target != targetPath)))
            return Fail(ERROR_FILE_NOT_FOUND);
        if (found->second.linked && !UnlinkDriveLetter(deviceName))
            return Fail(ERROR_ACCESS_DENIED);
        m_lentLetters.erase(found);
        return TRUE;
    }
    int diskNumber = -1, partitionNumber = -1;
    if (!ParseTarget(targetPath, diskNumber, partitionNumber))
        return Fail(ERROR_INVALID_PARAMETER);
    int described = -1, lent = -1;
    // described and lent are filled only as outputs; the letter counts as taken once any of the
    // three checks finds it.
    if (FindLetter(deviceName, described, lent) || m_lentLetters.count(letter) || GetDriveType(deviceName) != DRIVE_NO_ROOT_DIR)
        return Fail(ERROR_ALREADY_EXISTS);
    LentLetter entry;
    entry.target = targetPath;
    for (size_t d = 0; d < m_machine.disks.size(); ++d) {
        const SimulatedDisk& disk = m_machine.disks[d];
        // Disks with failNumber are skipped. When several described partitions match, the last one
        // wins.
        if (disk.number != diskNumber || disk.failNumber)
            continue;
        for (size_t p = 0; p < disk.partitions.size(); ++p) {
            if (disk.partitions[p].number == partitionNumber) {
                entry.disk = static_cast<int>(d);
                entry.partition = static_cast<int>(p);
            }
        }
    }
    // The platform accepts any target; only a described partition with a folder gets files.
    if (entry.partition >= 0) {
        const std::wstring& folder = m_machine.disks[entry.disk].partitions[entry.partition].folder;
        entry.linked = !folder.empty() && LinkDriveLetter(deviceName, folder.c_str(), false);
    }
    // The entry is kept even when no partition matched, so the letter stays taken and
    // GetLogicalDriveStrings lists it.
    m_lentLetters[letter] = entry;
    return TRUE;
}

CString CSimulatedStorage::GetWindowsDirectory()
{
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    EnsureLoaded();
    // The description's own folder overrides the platform's Windows directory.
    if (!m_machine.windowsFolder.empty())
        return m_machine.windowsFolder.c_str();
    wchar_t folder[MAX_PATH] = {};
    ::GetWindowsDirectoryW(folder, MAX_PATH);
    return folder;
}
