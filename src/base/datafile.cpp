/*
 * Wraps one file of a FOLDER behind a heap-held storage record. Open joins the folder path and
 * name and picks the fopen mode by its number; reads and writes check that number. Close writes
 * any pending run, closes the file and zeroes the record, so the object can be opened again. When
 * the storage block is refused at construction, the methods fail, return -1 or do nothing, and
 * Close reports true.
 */
#include "base/datafile.h"
#include "base/bytes.h"
#include "base/folder.h"
#include "base/memory.h"
#include "base/text.h"
#include "platform/platform.h"

#include <cstring>

namespace {
// Indexed by the FILE_ mode numbers 0 to 4; Open checks the range before indexing.
const char* const OpenModes[] = {"r", "w", "rb", "wb", "a+b"};
}

DATAFILE::DATAFILE() : storage(static_cast<DATAFILESTORAGE*>(AllocBlock(sizeof(DATAFILESTORAGE), "datafile")))
{
    if (storage) memset(storage, 0, sizeof *storage);
}

DATAFILE::~DATAFILE()
{
    Close();
    FreeBlock(storage);
}

bool DATAFILE::Open(const FOLDER* folder, const char* name, uint8_t byteOrder, int32_t mode)
{
    if (!folder || folder->Empty() || !storage || !name) return false;
    char path[DATAFILE_PATH_SIZE];
    if (!JoinPath(path, sizeof path, folder->Path(), name)) return false;
    if (mode < FILE_READ_TEXT || mode > FILE_APPEND) return false;
    FILE* file = PlatOpenFile(path, OpenModes[mode]);
    // Stored before the null check, so a failed open leaves no file and HasFile is false.
    storage->file = file;
    if (!file) return false;
    storage->mode = mode;
    storage->byteOrder = byteOrder;
    if (byteOrder != 0 && mode == FILE_APPEND) {
        // Appending has no byte order; the file has been created by now all the same.
        PlatCloseFile(file);
        storage->file = nullptr;
        return false;
    }
    return true;
}

bool DATAFILE::ReadLong(int32_t* value)
{
    // Only FILE_READ and FILE_APPEND may read; the text modes and FILE_WRITE refuse.
    if (!HasFile() || (storage->mode != FILE_READ && storage->mode != FILE_APPEND) || !value) return false;
    unsigned char b[4];
    // A short read fails and leaves *value untouched.
    if (fread(b, 4, 1, storage->file) != 1) return false;
    *value = SignedFromBits(storage->byteOrder == BYTE_ORDER_BIG ? ReadBE32(b) : ReadLE32(b));
    return true;
}

bool DATAFILE::ReadBlock(void* buffer, int32_t count)
{
    if (!HasFile() || (storage->mode != FILE_READ && storage->mode != FILE_APPEND)) return false;
    if (count < 0) return false;
    // A zero count succeeds even with a null buffer.
    if (count == 0) return true;
    if (!buffer) return false;
    return fread(buffer, 1, static_cast<size_t>(count), storage->file) == static_cast<size_t>(count);
}

int64_t DATAFILE::Length()
{
    if (!HasFile()) return -1;
    FILE* file = storage->file;
    // The position is restored afterwards so reading continues where it was; any failing tell or
    // seek gives -1.
    const long at = ftell(file);
    if (at < 0 || fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = ftell(file);
    if (fseek(file, at, SEEK_SET) != 0) return -1;
    return end;
}

bool DATAFILE::WriteByte(uint8_t value)
{
    if (!HasFile() || (storage->mode != FILE_WRITE && storage->mode != FILE_APPEND)) return false;
    return fwrite(&value, 1, 1, storage->file) == 1;
}

void DATAFILE::FlushRun()
{
    if (!storage) return;
    // Only write mode emits the run; in any other mode the pending run is simply dropped.
    if (storage->mode == FILE_WRITE && storage->runCount != 0 && storage->file) {
        // A single byte below 0xC0 stands for itself; anything else needs a run byte first.
        if (storage->runCount > 1 || storage->runValue >= 0xC0) {
            // Count 3 of 0x41 writes 0xC3 then 0x41; count 1 of 0xC5 writes 0xC1 then 0xC5; count
            // 1 of 0x41 writes 0x41 alone.
            unsigned char run = static_cast<unsigned char>(0xC0 | storage->runCount);
            fwrite(&run, 1, 1, storage->file);
        }
        fwrite(&storage->runValue, 1, 1, storage->file);
    }
    storage->runCount = 0;
}

bool DATAFILE::Close()
{
    if (!storage) return true;
    FlushRun();
    bool closed = true;
    if (storage->file) closed = PlatCloseFile(storage->file);
    // Leaves no file and no run, so a closed object refuses reads and writes until it is opened
    // again.
    memset(storage, 0, sizeof *storage);
    return closed;
}

void DATAFILE::SetPendingRun(uint8_t value, uint8_t count)
{
    if (!storage) return;
    // A count of 65 becomes 1, and 64 becomes 0, for which FlushRun writes nothing.
    storage->runValue = value;
    // Six bits are left for the count in the run byte.
    storage->runCount = static_cast<uint8_t>(count & 0x3F);
}
