#include "engine/record.h"
#include "base/memory.h"
#include "platform/platform.h"

#include <cstring>

namespace {

const char* const CompatibleVersions[] = {"3.70", "3.71", "3.72", "3.73"};

// parentPath + subkey, in a block of exactly the needed size.
char* KeyPath(const char* parentPath, const char* subkey)
{
    if (!subkey) return nullptr;
    size_t parent = strlen(parentPath), sub = strlen(subkey);
    char* path = static_cast<char*>(AllocBlock(parent + sub + 1, "key path"));
    if (!path) return nullptr;
    memcpy(path, parentPath, parent);
    memcpy(path + parent, subkey, sub + 1);
    return path;
}

// "Software\Brightfold Ltd\" + subkey.
char* KeyPath(const char* subkey)
{
    return KeyPath(INSTALL_KEY_PARENT, subkey);
}

// Reads a text value of the key at path (a block of KeyPath's, released here).
bool ReadValue(char* path, const char* valueName, char* buffer, uint32_t size)
{
    if (!path) {
        buffer[size - 1] = '\0';
        return false;
    }
    PLATKEY key = nullptr;
    bool read = false;
    if (PlatRegOpenKey(path, KEY_QUERY_VALUE, &key)) {
        uint32_t bytes = size;
        read = PlatRegQueryValue(key, valueName, buffer, &bytes);
        if (read && bytes <= size && !memchr(buffer, '\0', bytes)) {
            // Stored without its terminating zero: terminate it when there is room.
            if (bytes < size)
                buffer[bytes] = '\0';
            else
                read = false;
        }
        PlatRegCloseKey(key);
    }
    // A failed query may have left anything in the buffer; it stays a terminated text.
    if (!read) buffer[size - 1] = '\0';
    FreeBlock(path);
    return read;
}

// Stores a text value in the key at path (a block of KeyPath's, released here).
bool WriteValue(char* path, const char* valueName, const char* value)
{
    if (!path) return false;
    PLATKEY key = nullptr;
    bool written = false;
    if (PlatRegCreateKey(path, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &key)) {
        // Written only when it is on the disk: a record is what later runs go by.
        written = PlatRegSetValue(key, valueName, value) && PlatRegFlushKey(key);
        PlatRegCloseKey(key);
    }
    FreeBlock(path);
    return written;
}

}  // namespace

bool ReadSetting(const char* subkey, const char* valueName, char* buffer, uint32_t size)
{
    if (!buffer || size == 0) return false;
    return ReadValue(KeyPath(subkey), valueName, buffer, size);
}

bool WriteSetting(const char* subkey, const char* valueName, const char* value)
{
    if (!value) return false;
    return WriteValue(KeyPath(subkey), valueName, value);
}

bool ReadOwnSetting(const char* valueName, char* buffer, uint32_t size)
{
    if (!buffer || size == 0) return false;
    return ReadValue(KeyPath(UPDATER_KEY_PATH, ""), valueName, buffer, size);
}

bool WriteOwnSetting(const char* valueName, const char* value)
{
    if (!value) return false;
    return WriteValue(KeyPath(UPDATER_KEY_PATH, ""), valueName, value);
}

bool SettingsTrusted()
{
    return PlatRegTrusted(UPDATER_KEY_PATH) && PlatRegTrusted(INSTALL_KEY_PARENT INSTALL_KEY);
}

bool CompatibleVersion(const char* installedVersion)
{
    if (!installedVersion) return false;
    for (const char* version : CompatibleVersions)
        if (strstr(installedVersion, version)) return true;
    return false;
}

void RewriteOldVersion(char* installedVersion)
{
    if (!installedVersion) return;
    char* old = strstr(installedVersion, "3.69");
    if (!old) return;
    old[2] = '7';
    old[3] = '0';
}
