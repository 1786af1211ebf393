/*
 * Reads a zip archive that lies in memory through a small handle API built on minizip.
 * ZipOpenFromMemory wraps the bytes in a MemoryStream, and the Memory* callbacks serve minizip's
 * reads and seeks from it. ZipReader keeps each entry's record and each directory position it has
 * passed, so repeated lookups by index do not walk the central directory again. Every exported
 * call checks its handle and then stores its result where ZipLastResult finds it. Entry names are
 * cleaned so that no name can lead out of its folder.
 */
#include "app/pack/ZipReader.h"
#include <atomic>
#include <cstring>
#include <cwchar>
#include <memory>
#include <string>
#include <vector>
#include "minizip/unzip.h"

namespace {

// One value for every handle: with several threads it holds whichever call stored its result last.
std::atomic<DWORD> g_lastZipResult{kZipOk};

// Returns its argument, so a call can store and return a result in one expression.
DWORD Remember(DWORD result)
{
    g_lastZipResult = result;
    return result;
}

// minizip's file layer, reading from a block of memory.
struct MemoryStream {
    const BYTE* data;
    ZPOS64_T size;
    ZPOS64_T position;
};

// The opaque value is the MemoryStream from the function table, so it becomes the stream that
// every other callback receives; the path is ignored.
voidpf ZCALLBACK MemoryOpen(voidpf opaque, const void*, int) { return opaque; }

uLong ZCALLBACK MemoryRead(voidpf, voidpf stream, void* buffer, uLong count)
{
    MemoryStream* memory = static_cast<MemoryStream*>(stream);
    // Seek keeps position at or below size, so left never wraps: with size 100, position 90 and
    // count 32, only 10 bytes are copied.
    const ZPOS64_T left = memory->size - memory->position;
    const uLong taken = count < left ? count : static_cast<uLong>(left);
    memcpy(buffer, memory->data + memory->position, taken);
    memory->position += taken;
    return taken;
}

// Writing is not supported, so every write reports 0 bytes.
uLong ZCALLBACK MemoryWrite(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK MemoryTell(voidpf, voidpf stream) { return static_cast<MemoryStream*>(stream)->position; }

// SEEK_SET, SEEK_CUR and SEEK_END are measured from 0, from position and from size; any other
// origin fails with -1.
long ZCALLBACK MemorySeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    MemoryStream* memory = static_cast<MemoryStream*>(stream);
    ZPOS64_T base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = memory->position;
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = memory->size;
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // minizip hands negative end offsets over as wrapped unsigned values.
    const ZPOS64_T target = base + offset;
    // A target equal to size is allowed, since it is the end of the stream; anything beyond it is
    // rejected.
    if (target > memory->size)
        return -1;
    memory->position = target;
    return 0;
}

// There is nothing to release and no error state to report.
int ZCALLBACK MemoryClose(voidpf, voidpf) { return 0; }
int ZCALLBACK MemoryError(voidpf, voidpf) { return 0; }

// These are the Windows FILE_ATTRIBUTE_* bit values.
const DWORD kAttributeReadOnly = 0x01, kAttributeHidden = 0x02, kAttributeSystem = 0x04;
const DWORD kAttributeFolder = 0x10, kAttributeArchive = 0x20;

// Hosts whose external attributes carry MS-DOS attribute bits: MS-DOS, Macintosh, VFAT, NTFS...
bool HostUsesDosAttributes(int host) { return host == 0 || host == 7 || host == 11 || host == 14; }

// The high byte of "version made by" names the host system. DOS-style hosts keep the five low
// attribute bits. Other hosts carry a Unix mode in the upper 16 bits: 0040000 marks a folder, and
// a missing owner-write bit 0200 means read-only. Mode 0100644 gives archive only, and 0040555
// gives folder, read-only and archive.
DWORD EntryAttributes(const unz_file_info64& info)
{
    const int host = static_cast<int>((info.version >> 8) & 0xFF);
    DWORD attributes = 0;
    if (HostUsesDosAttributes(host)) {
        attributes = info.external_fa & (kAttributeReadOnly | kAttributeHidden | kAttributeSystem
                                         | kAttributeFolder | kAttributeArchive);
    } else {
        const DWORD mode = info.external_fa >> 16;
        if (mode & 0040000)
            attributes |= kAttributeFolder;
        if (!(mode & 0200))
            attributes |= kAttributeReadOnly;
        attributes |= kAttributeArchive;
    }
    return attributes;
}

FILETIME UnixTimeToFileTime(LONG seconds)
{
    // Converts seconds since 1970 into 100-nanosecond ticks since 1601, the FILETIME base. Seconds
    // of 0 give 116444736000000000. The multiplication is signed, so times before 1970 still come
    // out right.
    const ULONGLONG ticks = static_cast<ULONGLONG>(static_cast<LONGLONG>(seconds) * 10000000LL + 116444736000000000LL);
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
}

LONG ReadInt32(const BYTE* bytes)
{
    // Little-endian; byte 3 is shifted as a DWORD so that the top bit does not overflow a signed
    // int.
    return static_cast<LONG>(bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24));
}

// Info-ZIP's "UT" block: a flag byte, then the times it announces (modification, access,
// creation), each only when the block is long enough to hold it.
void ApplyUnixTimes(const std::vector<BYTE>& extra, ZipItemInfo* info)
{
    size_t offset = 0;
    // The extra field is a run of tag-and-length blocks; a block that claims more bytes than
    // remain ends the walk.
    while (offset + 4 <= extra.size()) {
        const unsigned tag = extra[offset] | (extra[offset + 1] << 8);
        const size_t length = extra[offset + 2] | (extra[offset + 3] << 8);
        const size_t data = offset + 4;
        if (data + length > extra.size())
            return;
        // 0x5455 is the tag of the UT block. Flags 0x03 with length 9 set the modification and
        // access times, while flags 0x07 with length 5 set only the modification time before the
        // break.
        if (tag == 0x5455 && length >= 1) {
            const BYTE flags = extra[data];
            size_t field = data + 1;
            FILETIME* targets[3] = {&info->modificationTime, &info->accessTime, &info->creationTime};
            for (int bit = 0; bit < 3; ++bit) {
                if (!(flags & (1 << bit)))
                    continue;
                if (field + 4 > data + length)
                    break;
                *targets[bit] = UnixTimeToFileTime(ReadInt32(&extra[field]));
                field += 4;
            }
        }
        // Moves on to the next block; blocks with other tags are skipped whole.
        offset = data + length;
    }
}

// wmemmove copies correctly over the overlap, and the +1 carries the terminator along.
void DropFront(wchar_t* name, size_t count) { wmemmove(name, name + count, wcslen(name + count) + 1); }

// Drops what would lead a name out of its folder: drive prefixes, leading separators and
// everything up to the last parent-folder step.
void CleanZipEntryName(wchar_t* name)
{
    static const wchar_t* const parentSteps[] = {L"\\..\\", L"\\../", L"/../", L"/..\\"};
    // Rules are applied again until none changes the name. "C:/a/../b" loses "C:", then "/", then
    // everything through "/../", which leaves "b".
    for (bool changed = true; changed;) {
        changed = false;
        if (name[0] && name[1] == L':') {
            DropFront(name, 2);
            changed = true;
        }
        if (name[0] == L'\\' || name[0] == L'/') {
            DropFront(name, 1);
            changed = true;
        }
        for (const wchar_t* step : parentSteps) {
            if (const wchar_t* found = wcsstr(name, step)) {
                // Drops everything up to and including the step; repeating the loop reaches the
                // last step.
                DropFront(name, (found - name) + 4);
                changed = true;
            }
        }
        // A parent step at the very start, or a name that is nothing but one or ends in one.
        if (name[0] == L'.' && name[1] == L'.' && (name[2] == L'\\' || name[2] == L'/')) {
            DropFront(name, 3);
            changed = true;
        }
        const size_t length = wcslen(name);
        // A name of ".." or one ending in "/.." is emptied entirely, so the cleaned name can be
        // empty.
        if ((length == 2 && name[0] == L'.' && name[1] == L'.') ||
            (length >= 3 && name[length - 1] == L'.' && name[length - 2] == L'.' &&
             (name[length - 3] == L'\\' || name[length - 3] == L'/'))) {
            name[0] = 0;
            changed = true;
        }
    }
}

}  // namespace

// Holds one open minizip archive over m_stream. It tracks which entry minizip points at, which one
// is open for reading, and what it has already read.
class ZipReader {
public:
    // When the archive does not open, has an unreadable directory or has more entries than fit in
    // an int, it is closed again, IsOpen turns false and m_entryCount stays 0.
    ZipReader(const void* data, int size)
    {
        m_stream = {static_cast<const BYTE*>(data), static_cast<ZPOS64_T>(size), 0};
        zlib_filefunc64_def functions = {MemoryOpen, MemoryRead, MemoryWrite, MemoryTell,
                                         MemorySeek, MemoryClose, MemoryError, &m_stream};
        // The empty name only reaches MemoryOpen, which ignores it.
        m_archive = unzOpen2_64("", &functions);
        unz_global_info64 global;
        if (m_archive && unzGetGlobalInfo64(m_archive, &global) == UNZ_OK && global.number_entry <= 0x7FFFFFFF)
            m_entryCount = static_cast<int>(global.number_entry);
        else
            CloseArchive();
        // Sized after the open attempt, so a failed open leaves no records.
        m_records.resize(m_entryCount);
    }
    ~ZipReader() { CloseArchive(); }

    bool IsOpen() const { return m_archive != nullptr; }

    DWORD GetItem(int index, ZipItemInfo* info)
    {
        // Index -1 is the summary request and is accepted even when the archive has no entries.
        if (!info || index < kZipSummaryIndex || index >= m_entryCount)
            return kZipBadArgument;
        if (index == kZipSummaryIndex) {
            // For the summary only index is filled in; every other field stays zero.
            memset(info, 0, sizeof(*info));
            info->index = m_entryCount;
            return kZipOk;
        }
        // Skins are looked up by name, entry after entry, many times at start: each record
        // is read from the archive once.
        if (!m_records[index]) {
            const DWORD moved = MoveTo(index);
            if (moved != kZipOk)
                return moved;
            auto record = std::make_unique<ZipItemInfo>();
            const DWORD filled = FillRecord(index, record.get());
            if (filled != kZipOk)
                return filled;
            m_records[index] = std::move(record);
        }
        *info = *m_records[index];
        return kZipOk;
    }

    DWORD Unzip(int index, BYTE* buffer, int bufferSize)
    {
        // A bufferSize of 0 is accepted: the loop is skipped and only the probe below runs, so an
        // empty entry still succeeds.
        if (index < 0 || index >= m_entryCount || !buffer || bufferSize < 0)
            return kZipBadArgument;
        const DWORD moved = MoveTo(index);
        if (moved != kZipOk)
            return moved;
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(m_archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return kZipHeaderMismatch;
        // Bit 0 of the general-purpose flag marks an encrypted entry.
        if (info.flag & 1)
            return kZipNeedsPassword;
        const int opened = unzOpenCurrentFile(m_archive);
        if (opened != UNZ_OK)
            return opened == UNZ_BADZIPFILE ? kZipHeaderMismatch : kZipInflateFailed;
        // From here on, every early return goes through CloseEntry, which closes this entry.
        m_openIndex = index;

        ZPOS64_T total = 0;
        while (total < static_cast<ZPOS64_T>(bufferSize)) {
            const int read = unzReadCurrentFile(m_archive, buffer + total, static_cast<unsigned>(bufferSize - total));
            if (read < 0)
                return CloseEntry(kZipInflateFailed);
            if (read == 0)
                break;
            total += read;
        }
        // When the buffer is exactly full, one more byte is probed. For an entry of 1000 bytes, a
        // buffer of 1000 passes, one of 800 gives kZipBufferFull, and one of 1200 stops at read 0
        // with total 1000.
        if (total == static_cast<ZPOS64_T>(bufferSize)) {
            BYTE probe;
            const int more = unzReadCurrentFile(m_archive, &probe, 1);
            if (more > 0)
                return CloseEntry(kZipBufferFull);
            if (more < 0)
                return CloseEntry(kZipInflateFailed);
        }
        // A stream that ends before the recorded size is cut short; minizip checks the CRC
        // only of an entry read to its recorded end.
        if (total != info.uncompressed_size)
            return CloseEntry(kZipInflateFailed);
        m_openIndex = -1;
        // unzCloseCurrentFile is where minizip reports a CRC mismatch for an entry that was read
        // to its end.
        return unzCloseCurrentFile(m_archive) == UNZ_OK ? kZipOk : kZipInflateFailed;
    }

private:
    // Any entry still open is closed before the archive itself; the constructor also uses this to
    // give up on a failed open.
    void CloseArchive()
    {
        if (m_archive) {
            if (m_openIndex >= 0)
                unzCloseCurrentFile(m_archive);
            unzClose(m_archive);
        }
        m_archive = nullptr;
        m_entryCount = 0;
        m_openIndex = -1;
    }

    DWORD CloseEntry(DWORD result)
    {
        // Passes result through, so a failing path can close the entry and return in one
        // statement.
        if (m_openIndex >= 0)
            unzCloseCurrentFile(m_archive);
        m_openIndex = -1;
        return result;
    }

    // An entry passed once is gone back to by its place, not by walking from the first.
    DWORD MoveTo(int index)
    {
        // Any entry left open by an earlier Unzip is closed before the move.
        CloseEntry(kZipOk);
        if (index == m_cursor)
            return kZipOk;
        const int known = static_cast<int>(m_positions.size());
        // Jumps when the target's position is already stored, when the cursor was lost, or when
        // the target lies behind the cursor; otherwise it walks forward from the cursor.
        if (index < known || m_cursor < 0 || index < m_cursor) {
            // The jump goes to the target itself when it is known, else to the last known entry,
            // else to the first entry. With positions stored for entries 0 to 4 and the cursor at
            // -1, index 9 jumps to 4 and then walks on to 9.
            const int start = index < known ? index : known - 1;
            const int moved = start >= 0 ? unzGoToFilePos64(m_archive, &m_positions[start]) : unzGoToFirstFile(m_archive);
            if (moved != UNZ_OK) {
                // After a failed move the cursor is marked unknown, so the next move restarts from
                // a stored position.
                m_cursor = -1;
                return kZipHeaderMismatch;
            }
            m_cursor = start >= 0 ? start : 0;
            RememberPosition();
        }
        while (m_cursor < index) {
            if (unzGoToNextFile(m_archive) != UNZ_OK) {
                m_cursor = -1;
                return kZipHeaderMismatch;
            }
            ++m_cursor;
            RememberPosition();
        }
        return kZipOk;
    }

    void RememberPosition()
    {
        unz64_file_pos position;
        // Appends only when the cursor equals the count, so m_positions[i] always holds the
        // position of entry i, with no gaps or duplicates.
        if (m_cursor == static_cast<int>(m_positions.size()) && unzGetFilePos64(m_archive, &position) == UNZ_OK)
            m_positions.push_back(position);
    }

    DWORD FillRecord(int index, ZipItemInfo* record)
    {
        unz_file_info64 info;
        // This first call only learns the lengths of the name and the extra field.
        if (unzGetCurrentFileInfo64(m_archive, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return kZipHeaderMismatch;
        // The extra element keeps the name terminated.
        std::vector<char> rawName(info.size_filename + 1, 0);
        std::vector<BYTE> extra(info.size_file_extra);
        if (unzGetCurrentFileInfo64(m_archive, &info, rawName.data(), static_cast<uLong>(rawName.size()),
                                    extra.empty() ? nullptr : extra.data(), static_cast<uLong>(extra.size()),
                                    nullptr, 0) != UNZ_OK)
            return kZipBadExtraField;

        memset(record, 0, sizeof(*record));
        record->index = index;
        const int nameBytes = static_cast<int>(info.size_filename);
        std::wstring wide(nameBytes + 1, L'\0');
        // Names are always read as UTF-8, which never yields more UTF-16 units than it has bytes.
        // A conversion that fails leaves the name empty.
        const int units = nameBytes ? ::MultiByteToWideChar(CP_UTF8, 0, rawName.data(), nameBytes, &wide[0], nameBytes) : 0;
        wide.resize(units > 0 ? units : 0);
        // The record was zeroed, so copying at most 259 characters leaves its last element as the
        // terminator.
        wcsncpy(record->name, wide.c_str(), kZipNameLength - 1);
        CleanZipEntryName(record->name);

        record->attributes = EntryAttributes(info);
        FILETIME local, universal = {};
        // The DOS time is local time and is converted to UTC. When it is invalid, all three times
        // stay zero.
        if (::DosDateTimeToFileTime(HIWORD(info.dosDate), LOWORD(info.dosDate), &local))
            ::LocalFileTimeToFileTime(&local, &universal);
        // All three times start from the DOS time, and the UT block then replaces whichever of
        // them it carries.
        record->accessTime = record->creationTime = record->modificationTime = universal;
        ApplyUnixTimes(extra, record);
        // Both sizes are truncated to int.
        record->compressedSize = static_cast<int>(info.compressed_size);
        record->uncompressedSize = static_cast<int>(info.uncompressed_size);
        return kZipOk;
    }

    MemoryStream m_stream = {};
    unzFile m_archive = nullptr;
    int m_entryCount = 0;
    int m_cursor = -1;          // entry that minizip points at; -1 before the first move
    int m_openIndex = -1;       // entry open for reading, or -1
    std::vector<std::unique_ptr<ZipItemInfo>> m_records;   // by index, once read
    std::vector<unz64_file_pos> m_positions;                // of the entries 0, 1, ... passed so far
};

ZipHandle* ZipOpenFromMemory(const void* data, int size)
{
    // Data that is missing or not positive in size never reaches minizip.
    if (!data || size <= 0) {
        Remember(kZipCannotOpen);
        return nullptr;
    }
    ZipReader* reader = new ZipReader(data, size);
    if (!reader->IsOpen()) {
        delete reader;
        Remember(kZipCannotOpen);
        return nullptr;
    }
    Remember(kZipOk);
    // The handle owns the reader, and ZipClose deletes both.
    return new ZipHandle{kZipHandleReader, reader};
}

static DWORD CheckHandle(ZipHandle* handle)
{
    if (!handle)
        return kZipBadArgument;
    if (handle->kind != kZipHandleReader || !handle->reader)
        return kZipNotReader;
    return kZipOk;
}

DWORD ZipGetItem(ZipHandle* handle, int index, ZipItemInfo* info)
{
    const DWORD checked = CheckHandle(handle);
    // A failed handle check stops the call, and its result is stored like any other.
    return Remember(checked != kZipOk ? checked : handle->reader->GetItem(index, info));
}

DWORD ZipUnzipItem(ZipHandle* handle, int index, void* buffer, int bufferSize)
{
    const DWORD checked = CheckHandle(handle);
    return Remember(checked != kZipOk ? checked
                                      : handle->reader->Unzip(index, static_cast<BYTE*>(buffer), bufferSize));
}

DWORD ZipClose(ZipHandle* handle)
{
    const DWORD checked = CheckHandle(handle);
    if (checked != kZipOk)
        return Remember(checked);
    // After this the handle must not be used again.
    delete handle->reader;
    delete handle;
    return Remember(kZipOk);
}

// Returns the result stored by the last call of any thread, including the checks on failing
// handles.
DWORD ZipLastResult() { return g_lastZipResult; }
