// The installation record: the game's registry key with its "Version" and "Location"
// values, and the rule for which installed versions this update fits.
#ifndef KV_RECORD_H
#define KV_RECORD_H

#include "base/text.h"

#include <cstdint>

#define INSTALL_KEY "Kickvale 99-00"
#define INSTALL_KEY_PARENT "Software\\Brightfold Ltd\\"
#define INSTALL_EXECUTABLE "kv9900.exe"
// The program's own key, beside no other program's: where a run names the folder of its
// journal until the run is over, so that the next start finds it ("Journal": the folder, or
// empty). Only administrators write under HKEY_LOCAL_MACHINE\Software.
#define UPDATER_KEY_PATH "Software\\kvupdate"

// A value read from the record (and a path in the installation) is held in TEXT_SIZE bytes.
enum { SETTING_SIZE = TEXT_SIZE };

// Reads a text value of HKEY_LOCAL_MACHINE\Software\Brightfold Ltd\<subkey> into buffer
// (capacity size bytes). True only when the whole value was read and is a terminated text
// within the buffer; a value that fills the buffer without a terminating zero is not read.
bool ReadSetting(const char* subkey, const char* valueName, char* buffer, uint32_t size);
// Creates the key if needed and stores the text value with its terminating zero; true only
// once the key has been flushed to the disk.
bool WriteSetting(const char* subkey, const char* valueName, const char* value);

// The same for a value of the program's own key.
bool ReadOwnSetting(const char* valueName, char* buffer, uint32_t size);
bool WriteOwnSetting(const char* valueName, const char* value);
// Whether the program's own key and the game's can be trusted: written only by those with
// this process's rights.
bool SettingsTrusted();

// The installed version takes this update when it contains "3.70", "3.71", "3.72" or "3.73".
bool CompatibleVersion(const char* installedVersion);
// Rewrites the first "3.69" in the text to "3.70", in place.
void RewriteOldVersion(char* installedVersion);

#endif
