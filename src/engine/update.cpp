// The update of an installation and the one driver of its steps (see update.h for the
// journal). A run ends with every file new and the new version recorded, or with every file
// as it was; when putting the files back fails too, the run says so (UPDATE_NOT_RESTORED) and
// its journal stays for the next start to finish the undoing.
#include "engine/update.h"
#include "base/text.h"
#include "platform/platform.h"
#include "engine/version.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char* const JournalHeader = "kvupdate journal";
// Room the journal and the record may take beyond the new files.
const uint64_t SPACE_MARGIN = 64 * 1024;
enum { JOURNAL_LIMIT = 64 * 1024 };

// Every path formed here is held in SETTING_SIZE bytes, refused when it does not fit.
// The journal's path in the installation at location.
bool JournalPathOf(char* out, const char* location)
{
    return JoinPath(out, SETTING_SIZE, location, JOURNAL_NAME);
}

// Whether the file opens for reading (the game's executable).
bool Opens(const char* path)
{
    FILE* file = PlatOpenFile(path, "rb");
    if (!file) return false;
    PlatCloseFile(file);
    return true;
}

// The installation is reached only by a name inside its folder ("/data/euro.cfg.kvnew"),
// through the platform's calls that follow no link on the way or at the name.

// Whether nothing is there. It is asked of the folder, never by opening the file: a file
// that cannot be opened for a moment is there all the same, and taking it for absent would
// have a run delete or overwrite it.
bool Absent(const char* folder, const char* name)
{
    return PlatFindIn(folder, name) == PLAT_FOUND_NO;
}

BUSYNOTICE g_busyNotice = nullptr;
// The file whose waits ran out last, held for good: not waited for again until a call on it
// goes through, so that a run cut short by it is undone at once rather than after more waits.
char g_heldForGood[LINK_TEXT_SIZE];

// After a call on folder/name failed: true when it met a file another program holds for a
// moment and a wait was taken (said first), so that the caller tries again; false after the
// last wait or for any other failure.
bool WaitedForBusy(const char* folder, const char* name, int* waits)
{
    char path[LINK_TEXT_SIZE];
    if (!PlatFileBusy() || !JoinText(path, sizeof path, folder, name) || strcmp(path, g_heldForGood) == 0) return false;
    if (*waits >= BUSY_WAITS) {
        CopyText(g_heldForGood, sizeof g_heldForGood, path);
        return false;
    }
    ++*waits;
    if (g_busyNotice) g_busyNotice(folder, name, *waits);
    PlatSleep(BUSY_WAIT_MS);
    return true;
}

// A call on folder/name went through: the file is no longer held.
bool WentThrough(const char* folder, const char* name)
{
    char path[LINK_TEXT_SIZE];
    if (JoinText(path, sizeof path, folder, name) && strcmp(path, g_heldForGood) == 0) g_heldForGood[0] = '\0';
    return true;
}

// PlatMoveIn and PlatDeleteIn, each waiting out a file held for a moment.
bool Move(const char* fromFolder, const char* from, const char* toFolder, const char* to, bool replace)
{
    int waits = 0;
    while (!PlatMoveIn(fromFolder, from, toFolder, to, replace))
        if (!WaitedForBusy(fromFolder, from, &waits)) return false;
    return WentThrough(fromFolder, from);
}

bool Delete(const char* folder, const char* name)
{
    int waits = 0;
    while (!PlatDeleteIn(folder, name))
        if (!WaitedForBusy(folder, name, &waits)) return false;
    return WentThrough(folder, name);
}

// Removes a file of ours, as a name: a link there goes itself, never what it names. True
// when it is gone (also when it was never there).
bool Remove(const char* folder, const char* name)
{
    if (PlatDeleteIn(folder, name) || Absent(folder, name)) return true;
    // A kept file may carry the installed file's read-only attribute (never a link's target
    // nor a file with another name: the call refuses both); then a file held for a moment is
    // waited for.
    PlatMakeWritableIn(folder, name);
    return Delete(folder, name) || Absent(folder, name);
}

// An entry's name inside the installation, with a suffix: "/data/euro.cfg.kvold".
bool EntryName(char* out, const FILEENTRY& entry, const char* suffix = "")
{
    return JoinText(out, SETTING_SIZE, entry.subfolder, entry.name, suffix);
}

bool IsPicsCfg(const FILEENTRY& entry)
{
    return SameIgnoringCase(entry.name, "pics.cfg");
}

// A text that can stand in a journal line: no tab, no line end, no other control character.
bool PlainText(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 32) return false;
    return true;
}

// A version text as the journal holds it: a byte below 32 and "%" written as "%XX", so that
// any value round-trips through a line. False when it does not fit.
bool EscapeText(const char* text, char* out, size_t size)
{
    static const char Hex[] = "0123456789ABCDEF";
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const bool escaped = *p < 32 || *p == '%';
        if (n + (escaped ? 3 : 1) >= size) return false;
        if (escaped) {
            out[n++] = '%';
            out[n++] = Hex[*p >> 4];
            out[n++] = Hex[*p & 15];
        } else {
            out[n++] = static_cast<char>(*p);
        }
    }
    out[n] = '\0';
    return true;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The reverse of EscapeText; false for anything EscapeText does not write.
bool UnescapeText(const char* text, char* out, size_t size)
{
    size_t n = 0;
    for (const char* p = text; *p; ++p) {
        char c = *p;
        if (static_cast<unsigned char>(c) < 32) return false;
        if (c == '%') {
            const int high = HexDigit(p[1]), low = high < 0 ? -1 : HexDigit(p[2]);
            if (low < 0) return false;
            c = static_cast<char>(high * 16 + low);
            if (c == '\0' || (static_cast<unsigned char>(c) >= 32 && c != '%')) return false;
            p += 2;
        }
        if (n + 1 >= size) return false;
        out[n++] = c;
    }
    out[n] = '\0';
    return true;
}

// Writes one line to the run's journal through its handle, on the disk when it returns. A
// line that could not be written whole may have left a part behind: nothing more is written
// after it (the handle is closed), so that part stays the journal's last line, which is
// never acted on. The run then fails and is undone from what is on the disk.
bool Note(UPDATERUN* run, const char* format, ...)
{
    char line[SETTING_SIZE * 4];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= sizeof line || !run->file) return false;
    if (fwrite(line, 1, static_cast<size_t>(n), run->file) == static_cast<size_t>(n) && PlatSyncFile(run->file))
        return true;
    PlatCloseFile(run->file);
    run->file = nullptr;
    return false;
}

enum JOURNALREAD {
    JOURNAL_READ,       // the whole journal is in the buffer, as text
    JOURNAL_UNREADABLE, // it could not be read now
    JOURNAL_NOT_TEXT    // it holds a zero byte, or more than any journal of ours
};

// The whole of an open journal as text, from its start. Not text: what was read up to the
// zero byte or the limit is left terminated in the buffer.
JOURNALREAD ReadJournalFile(FILE* file, char* text, size_t capacity)
{
    if (fflush(file) != 0 || fseek(file, 0, SEEK_SET) != 0) return JOURNAL_UNREADABLE;
    size_t n = fread(text, 1, capacity - 1, file);
    if (ferror(file)) return JOURNAL_UNREADABLE;
    text[n] = '\0';
    return n < capacity - 1 && strlen(text) == n ? JOURNAL_READ : JOURNAL_NOT_TEXT;
}

// Splits the next whole line off text (in place); null at the end. A last line without its
// end was cut by a crash before it was acted on: it is dropped.
char* NextLine(char** text)
{
    if (!*text || !**text) return nullptr;
    char* line = *text;
    char* end = strchr(line, '\n');
    if (!end) {
        *text = nullptr;
        return nullptr;
    }
    *end = '\0';
    *text = end + 1;
    return line;
}

// "name<TAB>value...": the value after the tab when the line starts with name, else null.
char* Field(char* line, const char* name)
{
    size_t length = strlen(name);
    if (strncmp(line, name, length) != 0 || line[length] != '\t') return nullptr;
    return line + length + 1;
}

// What a journal says, once every line of it was checked.
struct JOURNALSTEP {
    int entry;    // the table entry the step replaced
    bool existed; // the installed file was there
    int readme;   // a readme entry: the readme file moved from beside the package; -1 for none
};
struct JOURNALVIEW {
    bool started;  // its first three lines are whole: something may have been done by it
    char location[SETTING_SIZE];
    char version[SETTING_SIZE];
    JOURNALSTEP steps[FILE_COUNT];
    int count;
    bool recording, committed;
};

// The table entry whose sub-folder and name are exactly `relative`; -1 for none.
int EntryNamed(const FILEENTRY* table, const char* relative)
{
    for (int i = 0; i < FILE_COUNT; ++i) {
        char path[SETTING_SIZE];
        if (JoinText(path, sizeof path, table[i].subfolder, table[i].name) && strcmp(path, relative) == 0) return i;
    }
    return -1;
}

// Notes a refused line: where it is and what it says, shown safely.
void Refuse(JOURNALREFUSAL* refusal, const char* journal, int line, const char* text)
{
    if (!refusal) return;
    memset(refusal, 0, sizeof *refusal);
    CopyText(refusal->journal, sizeof refusal->journal, journal);
    refusal->line = line;
    size_t n = 0;
    for (const char* p = text; *p && n + 4 < sizeof refusal->text; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        refusal->text[n++] = c == '\t' ? ' ' : (c < 32 || c > 126 ? '?' : static_cast<char>(c));
    }
    if (text[n] != '\0') memcpy(refusal->text + n, "...", 4);
}

// Refuses a journal that is not text: the line holding its zero byte, or where it passes
// the limit, as far as it was read.
void RefuseNotText(JOURNALREFUSAL* refusal, const char* journal, const char* text)
{
    int line = 1;
    const char* start = text;
    for (const char* p = text; *p; ++p)
        if (*p == '\n') {
            ++line;
            start = p + 1;
        }
    Refuse(refusal, journal, line, start);
}

// Checks every whole line of a journal's text (changed in place) and takes what it says.
// False, with the refused line, when a line is not one this program writes.
bool ParseJournal(char* text, const FILEENTRY* table, const char* journal, JOURNALVIEW* view,
                  JOURNALREFUSAL* refusal)
{
    memset(view, 0, sizeof *view);
    char* rest = text;
    int number = 0;
    int lastStep = -1;  // the entry of the line before, when it was a step
    bool seen[FILE_COUNT] = {};
    for (char* line; (line = NextLine(&rest)) != nullptr;) {
        ++number;
        // Kept before the line is taken apart; Refuse shows a longer one cut, marked "...".
        char shown[SETTING_SIZE];
        const size_t length = strnlen(line, sizeof shown - 1);
        memcpy(shown, line, length);
        shown[length] = '\0';
        bool fine = false;
        if (number == 1) {
            fine = strcmp(line, JournalHeader) == 0;
        } else if (number == 2) {
            const char* location = Field(line, "location");
            fine = location && location[0] && PlainText(location) &&
                   CopyText(view->location, sizeof view->location, location);
        } else if (number == 3) {
            const char* version = Field(line, "version");
            fine = version && UnescapeText(version, view->version, sizeof view->version);
            view->started = fine;
        } else if (strcmp(line, "recording") == 0) {
            fine = !view->recording && !view->committed;
            view->recording = true;
        } else if (strcmp(line, "committed") == 0) {
            fine = !view->committed;
            view->committed = true;
        } else if (char* step = Field(line, "step")) {
            char* flag = strchr(step, '\t');
            if (flag) *flag++ = '\0';
            const int entry = flag ? EntryNamed(table, step) : -1;
            fine = entry >= 0 && !seen[entry] && !view->recording && !view->committed &&
                   (strcmp(flag, "0") == 0 || strcmp(flag, "1") == 0);
            if (fine) {
                seen[entry] = true;
                view->steps[view->count++] = JOURNALSTEP{entry, flag[0] == '1', -1};
                lastStep = entry;
                continue;
            }
        } else if (char* readme = Field(line, "readme")) {
            char* source = strchr(readme, '\t');
            if (source) *source++ = '\0';
            const int entry = source ? EntryNamed(table, readme) : -1;
            int file = -1;
            for (int i = 0; source && i < README_FILE_COUNT; ++i)
                if (strcmp(source, ReadmeFiles[i]) == 0) file = i;
            fine = entry >= 0 && entry == lastStep && IsReadmeEntry(table[entry]) && file >= 0;
            if (fine) view->steps[view->count - 1].readme = file;
        }
        lastStep = -1;
        if (!fine) {
            Refuse(refusal, journal, number, shown);
            return false;
        }
    }
    return true;
}

// Undoes or completes one announced step in the installation at location. False when a file
// could not be put back or removed.
bool SettleStep(const char* location, const FILEENTRY* table, const JOURNALSTEP& step, bool committed)
{
    const FILEENTRY& entry = table[step.entry];
    char target[SETTING_SIZE], backup[SETTING_SIZE], temporary[SETTING_SIZE];
    if (!EntryName(target, entry) || !EntryName(backup, entry, BACKUP_SUFFIX) ||
        !EntryName(temporary, entry, TEMPORARY_SUFFIX))
        return false;
    bool settled = Remove(location, temporary);
    if (committed) return Remove(location, backup) && settled;
    if (step.readme >= 0) {
        // The language's readme goes back beside the package.
        const char* source = ReadmeFiles[step.readme];
        const PLATFOUND moved = PlatFindIn(location, target), left = PlatFindIn(".", source);
        if (moved == PLAT_FOUND_UNKNOWN || left == PLAT_FOUND_UNKNOWN) return false;
        if (moved == PLAT_FOUND_YES && left == PLAT_FOUND_NO)
            settled = Move(location, target, ".", source, false) && settled;
        return settled;
    }
    if (!step.existed) return Remove(location, target) && settled;
    const PLATFOUND kept = PlatFindIn(location, backup);
    if (kept == PLAT_FOUND_UNKNOWN) return false;
    if (kept == PLAT_FOUND_YES) settled = Move(location, backup, location, target, true) && settled;
    return settled;
}

// The program's key stops naming folder once nothing of a run there is left.
void ForgetPointer(const char* folder)
{
    char named[SETTING_SIZE];
    if (ReadOwnSetting("Journal", named, sizeof named) && named[0] && strcmp(named, folder) == 0)
        WriteOwnSetting("Journal", "");
}

// Whether a sub-folder of the table under folder, or an installed file, is a link (or
// junction), or an installed file has another name elsewhere (a hard link): what is reached
// through one is outside the installation. The folder itself is the one the record or the
// command line named. The first one found is put in `link`.
bool LinkInside(const char* folder, const FILEENTRY* table, char* link)
{
    for (int i = 0; i < FILE_COUNT; ++i) {
        char subfolder[SETTING_SIZE], target[SETTING_SIZE];
        // A name that does not fit is refused where it is formed.
        if (!CopyText(subfolder, sizeof subfolder, table[i].subfolder) || !EntryName(target, table[i])) continue;
        const size_t length = strlen(subfolder);
        if (length > 0 && subfolder[length - 1] == PLAT_PATH_SEP) subfolder[length - 1] = '\0';
        const char* found = subfolder[0] && subfolder[1] && PlatLinkIn(folder, subfolder) ? subfolder
                            : PlatLinkIn(folder, target) || PlatOtherNamesIn(folder, target) ? target
                                                                                             : nullptr;
        if (found) {
            JoinText(link, LINK_TEXT_SIZE, folder, found);  // fits: a location and a name
            return true;
        }
    }
    return false;
}

// Removes the names ".kvnew" and ".kvold" of every entry in the installation at folder: what
// a run left that no journal accounts for (never through a link inside it). True when none
// is left.
bool RemoveLeftovers(const char* folder, const FILEENTRY* table)
{
    char link[LINK_TEXT_SIZE];
    if (LinkInside(folder, table, link)) return false;
    bool removed = true;
    for (int i = 0; i < FILE_COUNT; ++i) {
        static const char* const Suffixes[] = {TEMPORARY_SUFFIX, BACKUP_SUFFIX};
        for (const char* suffix : Suffixes) {
            char leftover[SETTING_SIZE];
            if (EntryName(leftover, table[i], suffix) && !Absent(folder, leftover))
                removed = Remove(folder, leftover) && removed;
        }
    }
    return removed;
}

enum SETTLED {
    SETTLED_DONE,     // nothing of a run is left there
    SETTLED_LEFT,     // something could not be settled now: the journal stays for a later try
    SETTLED_REFUSED   // the journal is not this program's: nothing was touched
};

// Settles the journal in the installation folder `folder`: read once, through one handle
// (`own`, the run's own, which is closed here; or one opened here), checked whole, then acted
// on. Steps act on the folder given, never on the text of the journal's location line.
SETTLED SettleFolder(const char* folder, const FILEENTRY* table, FILE** own, JOURNALREFUSAL* refusal,
                     bool* settledAsCommitted = nullptr)
{
    char journal[SETTING_SIZE];
    if (!folder || !folder[0] || !table || !JournalPathOf(journal, folder)) return SETTLED_LEFT;
    static char text[JOURNAL_LIMIT];
    JOURNALREAD read = JOURNAL_UNREADABLE;
    if (own && *own) {
        read = ReadJournalFile(*own, text, sizeof text);
        PlatCloseFile(*own);  // a file that is open cannot be removed on Windows
        *own = nullptr;
    } else if (PlatLinkIn(folder, JOURNAL_NAME)) {
        Refuse(refusal, journal, 0, "a link stands at its name");
        return SETTLED_REFUSED;
    } else if (FILE* file = PlatOpenIn(folder, JOURNAL_NAME, "rx")) {
        read = ReadJournalFile(file, text, sizeof text);
        PlatCloseFile(file);
    }
    if (read == JOURNAL_NOT_TEXT) {
        RefuseNotText(refusal, journal, text);
        return SETTLED_REFUSED;
    }
    if (read == JOURNAL_UNREADABLE) {
        const PLATFOUND found = PlatFindIn(folder, JOURNAL_NAME);
        if (found != PLAT_FOUND_NO) return SETTLED_LEFT;  // there, but not readable now: leave it
        ForgetPointer(folder);
        return SETTLED_DONE;
    }
    JOURNALVIEW view;
    if (!ParseJournal(text, table, journal, &view, refusal)) return SETTLED_REFUSED;
    if (!view.started) {
        // Cut short while it was being started: nothing was touched yet.
        if (!Remove(folder, JOURNAL_NAME)) return SETTLED_LEFT;
        ForgetPointer(folder);
        return SETTLED_DONE;
    }
    if (!PlatSameFolder(view.location, folder)) {
        char line[SETTING_SIZE + 16];
        snprintf(line, sizeof line, "location\t%s", view.location);
        Refuse(refusal, journal, 2, line);
        return SETTLED_REFUSED;
    }
    char link[LINK_TEXT_SIZE];
    if (LinkInside(folder, table, link)) {
        char why[LINK_TEXT_SIZE + 32];
        snprintf(why, sizeof why, "a link stands at %s", link);
        Refuse(refusal, journal, 0, why);
        return SETTLED_REFUSED;
    }
    // The record is the commit point: a run whose new version reached the record is in,
    // even when the crash came before the journal said so. Before the run set out to record
    // it, the record cannot hold it; after, a record that cannot be read leaves the journal
    // for a later try.
    bool committed = view.committed;
    if (!committed && view.recording && strcmp(view.version, UPDATE_VERSION) != 0) {
        char recorded[SETTING_SIZE], recordedLocation[SETTING_SIZE];
        if (!ReadSetting(INSTALL_KEY, "Version", recorded, sizeof recorded)) return SETTLED_LEFT;
        if (strcmp(recorded, UPDATE_VERSION) == 0) {
            if (!ReadSetting(INSTALL_KEY, "Location", recordedLocation, sizeof recordedLocation)) return SETTLED_LEFT;
            committed = strcmp(recordedLocation, view.location) == 0;
        }
    }
    bool settled = true;
    for (int i = view.count - 1; i >= 0; --i) settled = SettleStep(folder, table, view.steps[i], committed) && settled;
    if (!settled || !Remove(folder, JOURNAL_NAME)) return SETTLED_LEFT;
    if (settledAsCommitted) *settledAsCommitted = committed;
    ForgetPointer(folder);
    return SETTLED_DONE;
}

// A folder name the system could hold: not empty, and no byte below 32.
bool FolderName(const char* folder)
{
    return folder && folder[0] && PlainText(folder);
}

}  // namespace

void SetBusyNotice(BUSYNOTICE notice) { g_busyNotice = notice; }

// Settles the journal of every folder a run may have left one in: the one the program's key
// names (dropped when that folder is gone) and the record's location; removes temporary files
// of ours that no journal accounts for at the record's location.

UPDATECODE SettleJournals(const FILEENTRY* table, JOURNALREFUSAL* refusal)
{
    if (!table) return UPDATE_DESTINATION_FAULT;
    // Where anyone else can write what names a journal, no journal is settled by it.
    if (!SettingsTrusted()) {
        Refuse(refusal, "", 0, "the registry that names the journal can be written by others than administrators");
        return UPDATE_REFUSED;
    }
    bool settled = true;
    char pointed[SETTING_SIZE];
    if (ReadOwnSetting("Journal", pointed, sizeof pointed) && pointed[0]) {
        if (!FolderName(pointed) || PlatFindPath(pointed) == PLAT_FOUND_NO) {
            WriteOwnSetting("Journal", "");
        } else {
            const SETTLED result = SettleFolder(pointed, table, nullptr, refusal);
            if (result == SETTLED_REFUSED) return UPDATE_REFUSED;
            settled = result == SETTLED_DONE && settled;
        }
    }
    char location[SETTING_SIZE];
    if (ReadSetting(INSTALL_KEY, "Location", location, sizeof location) && FolderName(location)) {
        const bool journalled = !Absent(location, JOURNAL_NAME);
        const SETTLED result = SettleFolder(location, table, nullptr, refusal);
        if (result == SETTLED_REFUSED) return UPDATE_REFUSED;
        settled = result == SETTLED_DONE && settled;
        // Leftovers go only from an installation reached without links; the checks of a run
        // refuse any other, naming the link.
        char link[LINK_TEXT_SIZE];
        if (!journalled && !LinkInside(location, table, link)) settled = RemoveLeftovers(location, table) && settled;
    }
    return settled ? UPDATE_DONE : UPDATE_DESTINATION_FAULT;
}

namespace {

// ---- One run: the checks, the journal, the steps, the commit and the undoing ----------

// The checks before anything is touched, in this order of precedence: a missing source or a
// damaged package (UPDATE_PACKAGE_FAULT), an installed version this update does not fit
// (UPDATE_INCOMPATIBLE), then the installation: every path the run forms must fit, no file
// may be held by another program, the drive must have room for the new files, and a journal
// left there by an earlier run must settle (UPDATE_DESTINATION_FAULT; UPDATE_REFUSED for one
// that is not this program's).
// The package is held in *package from here on (the caller releases it on any result); a
// link found in the installation is named in update->linkFound.
UPDATECODE CheckUpdate(UPDATE* update, HELDPACKAGE* package)
{
    const char* const location = update->location;
    const FILEENTRY* const table = update->table;
    const int32_t language = update->language;
    if (!table || language < 0 || language >= README_FILE_COUNT) return UPDATE_PACKAGE_FAULT;
    // Every source must be there, no readme beside the package a link, and the package whole.
    bool dataEntries = false;
    for (int i = 0; i < FILE_COUNT; ++i) {
        const bool readme = IsReadmeEntry(table[i]);
        FILE* source = readme ? PlatOpenIn(".", ReadmeFiles[language], "rx") : PlatOpenFile(PACKAGE_NAME, "r");
        if (!source) return UPDATE_PACKAGE_FAULT;
        PlatCloseFile(source);
        dataEntries = dataEntries || !readme;
    }
    if (dataEntries && !HoldPackage(package, table)) return UPDATE_PACKAGE_FAULT;
    // A program built with keys takes only a package one of them signed, for this version.
    const PACKAGEKEYS& keys = update->keys ? *update->keys : BuildPackageKeys;
    if (keys.count > 0) {
        const SIGNATURECHECK check = CheckSignature(package->signature, package->trailerBytes, UPDATE_VERSION, keys);
        if (check != SIGNATURE_ACCEPTED) {
            update->signature = static_cast<uint8_t>(check);
            memcpy(update->signer, package->signature.fingerprint, DIGEST_SIZE);
            return UPDATE_PACKAGE_FAULT;
        }
    }
    if (!CompatibleVersion(update->installedVersion)) return UPDATE_INCOMPATIBLE;

    // Nothing is reached through a link in the installation (asked first: a link to a folder
    // at a file's name would otherwise be taken for a file in use).
    if (FolderName(location) && LinkInside(location, table, update->linkFound)) return UPDATE_DESTINATION_FAULT;
    // Every path the run forms fits, and no file is held by a running game.
    char journal[SETTING_SIZE], escaped[SETTING_SIZE * 3];
    if (!FolderName(location) || !EscapeText(update->installedVersion, escaped, sizeof escaped) ||
        !JournalPathOf(journal, location))
        return UPDATE_DESTINATION_FAULT;
    for (int i = 0; i < FILE_COUNT; ++i) {
        char target[SETTING_SIZE], longest[SETTING_SIZE];
        if (!EntryName(target, table[i]) || !JoinText(longest, sizeof longest, location, target, BACKUP_SUFFIX) ||
            !JoinText(longest, sizeof longest, location, target, TEMPORARY_SUFFIX))
            return UPDATE_DESTINATION_FAULT;
        int waits = 0;
        PLATFILEUSE use = PlatCheckReplaceableIn(location, target);
        while (use == PLAT_FILE_IN_USE && WaitedForBusy(location, target, &waits))
            use = PlatCheckReplaceableIn(location, target);
        if (use == PLAT_FILE_IN_USE) return UPDATE_DESTINATION_FAULT;
    }
    // The old files stay until the new version is recorded: the new ones need room of their own.
    const int64_t newBytes = dataEntries ? package->dataBytes : 0;
    uint64_t freeBytes = 0;
    if (PlatFreeSpace(location, &freeBytes) && freeBytes < static_cast<uint64_t>(newBytes) + SPACE_MARGIN)
        return UPDATE_DESTINATION_FAULT;
    // What an earlier run left here is settled before a new one starts; a kept or new copy
    // that no journal accounts for then is a leftover, never to be put back.
    switch (SettleFolder(location, table, nullptr, &update->refusal)) {
    case SETTLED_DONE: return RemoveLeftovers(location, table) ? UPDATE_DONE : UPDATE_DESTINATION_FAULT;
    case SETTLED_REFUSED: return UPDATE_REFUSED;
    default: return UPDATE_DESTINATION_FAULT;
    }
}

bool UpdateBegun(const UPDATERUN* run)
{
    return run && run->journal[0] != '\0';
}

// The one end of a run's record: its package let go, its journal's handle closed, all zero.
void EndRun(UPDATERUN* run)
{
    ReleasePackage(&run->package);
    if (run->file) PlatCloseFile(run->file);
    memset(run, 0, sizeof *run);
}

// Starts the journal of a run at location: named in the program's key first, then created
// new (never through a link) and kept open. The run takes over the held package. Nothing is
// replaced yet.
UPDATECODE BeginUpdate(UPDATERUN* run, const char* location, const char* installedVersion, int32_t language,
                       const FILEENTRY* table, HELDPACKAGE* package)
{
    if (!run || !location || !installedVersion || !table || UpdateBegun(run)) return UPDATE_DESTINATION_FAULT;
    UPDATERUN begun;
    memset(&begun, 0, sizeof begun);
    char escaped[SETTING_SIZE * 3];
    if (!CopyText(begun.location, sizeof begun.location, location) || !JournalPathOf(begun.journal, location) ||
        !FolderName(location) || !EscapeText(installedVersion, escaped, sizeof escaped))
        return UPDATE_DESTINATION_FAULT;
    begun.table = table;
    begun.language = language;
    // Named before it exists: a name with no journal behind it is dropped at the next start,
    // a journal with no name could be missed (at a location that is not the record's).
    if (!WriteOwnSetting("Journal", location)) return UPDATE_DESTINATION_FAULT;
    begun.file = PlatOpenIn(location, JOURNAL_NAME, "w+x");
    const bool created = begun.file != nullptr;
    if (!created || !Note(&begun, "%s\nlocation\t%s\nversion\t%s\n", JournalHeader, location, escaped)) {
        if (created) {
            if (begun.file) PlatCloseFile(begun.file);
            Remove(location, JOURNAL_NAME);
        }
        ForgetPointer(location);
        return UPDATE_DESTINATION_FAULT;
    }
    begun.package = *package;
    memset(package, 0, sizeof *package);
    *run = begun;
    return UPDATE_DONE;
}

// Replaces the installed file of table entry `entry` with the package's copy, keeping the
// installed one. On a failure the installed file is as it was.
UPDATECODE ReplaceEntry(UPDATERUN* run, int entry)
{
    if (!UpdateBegun(run) || entry < 0 || entry >= FILE_COUNT) return UPDATE_DESTINATION_FAULT;
    const FILEENTRY& file = run->table[entry];
    const char* const location = run->location;
    char target[SETTING_SIZE], backup[SETTING_SIZE], temporary[SETTING_SIZE];
    if (!EntryName(target, file) || !EntryName(backup, file, BACKUP_SUFFIX) ||
        !EntryName(temporary, file, TEMPORARY_SUFFIX))
        return UPDATE_DESTINATION_FAULT;
    const PLATFOUND found = PlatFindIn(location, target);
    if (found == PLAT_FOUND_UNKNOWN) return UPDATE_DESTINATION_FAULT;
    const bool existed = found == PLAT_FOUND_YES;
    // Announced before anything of the step is done, once: a step that failed left its file
    // as the journal says it was, and its retry is settled by the same line.
    const char* readme = ReadmeFiles[run->language];
    if (!run->announced[entry]) {
        if (!Note(run, "step\t%s\t%d\n", target, existed ? 1 : 0)) return UPDATE_DESTINATION_FAULT;
        if (IsReadmeEntry(file) && !Note(run, "readme\t%s\t%s\n", target, readme)) {
            // A step line without its readme line: the journal cannot be written on.
            return UPDATE_DESTINATION_FAULT;
        }
        run->announced[entry] = 1;
    }

    if (IsReadmeEntry(file)) {
        // The language's readme moves from beside the package onto the target.
        if (existed && !Move(location, target, location, backup, false)) return UPDATE_DESTINATION_FAULT;
        PlatMakeWritableIn(".", readme);
        if (Move(".", readme, location, target, false)) return UPDATE_DONE;
        if (existed) Move(location, backup, location, target, false);
        return UPDATE_DESTINATION_FAULT;
    }

    unsigned char packageFault = 0;
    UPDATECODE failed = UPDATE_DESTINATION_FAULT;
    if (!ExtractHeld(&run->package, entry, location, temporary, &packageFault)) {
        if (packageFault == 1) failed = UPDATE_PACKAGE_FAULT;
    } else {
        // The new file takes the installed file's permissions, then their places change:
        // the installed file is kept aside, the new one moved in.
        if (existed) PlatCopyPermissionsIn(location, target, temporary);
        if (!existed || Move(location, target, location, backup, false)) {
            if (Move(location, temporary, location, target, false)) return UPDATE_DONE;
            if (existed) Move(location, backup, location, target, false);
        }
    }
    Remove(location, temporary);
    if (failed == UPDATE_DESTINATION_FAULT && IsPicsCfg(file)) return UPDATE_SKIPPED;
    return failed;
}

// Undoes a run that has not committed: every replaced file put back, every file of the run
// removed. True when the run is over (the installation is as it was, or, where the record
// already held the new version, as committed: *committed); false leaves the journal for a
// later try.
bool RollBackUpdate(UPDATERUN* run, bool* committed = nullptr)
{
    if (!UpdateBegun(run)) return true;
    if (SettleFolder(run->location, run->table, &run->file, nullptr, committed) != SETTLED_DONE) return false;
    EndRun(run);
    return true;
}

// Records the new version: the commit point. When the record cannot be written and put on
// the disk, every file is put back: UPDATE_DESTINATION_FAULT, or UPDATE_NOT_RESTORED when
// that fails too. On success the kept files and the journal are removed and the run is over.
// Without recordVersion (an installation that is not the record's) the run is committed by
// its journal alone.
UPDATECODE CommitUpdate(UPDATERUN* run, bool recordVersion)
{
    if (!UpdateBegun(run)) return UPDATE_DESTINATION_FAULT;
    // From the "recording" line on, the record decides whether the run is in: a record that
    // was set but could not be flushed may hold the new version all the same.
    if (recordVersion && (!Note(run, "recording\n") || !WriteSetting(INSTALL_KEY, "Version", UPDATE_VERSION))) {
        // A record that was set but not flushed may hold the new version all the same: the
        // journal is then settled as committed, and the update is in.
        bool committed = false;
        if (!RollBackUpdate(run, &committed)) return UPDATE_NOT_RESTORED;
        return committed ? UPDATE_DONE : UPDATE_DESTINATION_FAULT;
    }
    // From here the update is in: a crash settles the journal by removing the kept files.
    // Without a record to go by, the journal's own line is the commit point.
    if (!Note(run, "committed\n") && !recordVersion)
        return RollBackUpdate(run) ? UPDATE_DESTINATION_FAULT : UPDATE_NOT_RESTORED;
    // The kept files go now or at the next start; the update is in either way.
    SettleFolder(run->location, run->table, &run->file, nullptr);
    EndRun(run);
    return UPDATE_DONE;
}

}  // namespace

// ---- The driver -----------------------------------------------------------------------

UPDATECODE LockUpdate(UPDATE* update)
{
    if (!update) return UPDATE_DESTINATION_FAULT;
    if (update->locked) return UPDATE_DONE;
    switch (PlatLockUpdates()) {
    case PLAT_LOCK_HELD:
        update->locked = 1;
        return UPDATE_DONE;
    case PLAT_LOCK_BUSY:
        return UPDATE_BUSY;
    default:
        return UPDATE_DESTINATION_FAULT;
    }
}

UPDATECODE FindGame(UPDATE* update, const char* requested, GAMEFOUND* found, const FILEENTRY* table)
{
    if (!found) return UPDATE_NOT_FOUND;
    memset(found, 0, sizeof *found);
    if (!update) return UPDATE_NOT_FOUND;
    const UPDATECODE locked = LockUpdate(update);
    if (locked != UPDATE_DONE) return locked;
    // A run cut short by a crash is settled first: it may have left no executable behind.
    // The run of this process is left alone: its own undoing puts its files back.
    if (!UpdateBegun(&update->run)) {
        const UPDATECODE settled = SettleJournals(table ? table : FileTable, &update->refusal);
        if (settled == UPDATE_REFUSED) return settled;
        found->unsettled = settled != UPDATE_DONE;
    }

    if (!ReadSetting(INSTALL_KEY, "Version", found->installedVersion, SETTING_SIZE)) return UPDATE_NOT_FOUND;
    RewriteOldVersion(found->installedVersion);
    char recorded[SETTING_SIZE];
    const bool hasRecord = ReadSetting(INSTALL_KEY, "Location", recorded, SETTING_SIZE);
    if (requested && requested[0]) {
        if (!CopyText(found->location, sizeof found->location, requested)) return UPDATE_NOT_FOUND;
        // The recorded installation however it is named (a separator at its end, another case).
        found->recorded = hasRecord && (strcmp(recorded, requested) == 0 || PlatSameFolder(recorded, requested));
    } else {
        if (!hasRecord) return UPDATE_NOT_FOUND;
        memcpy(found->location, recorded, SETTING_SIZE);
        found->recorded = 1;
    }
    // No Windows folder name holds a control character; a location too long to name the
    // executable is no installation either.
    char executable[SETTING_SIZE];
    if (!FolderName(found->location) || !JoinPath(executable, sizeof executable, found->location, INSTALL_EXECUTABLE) ||
        !Opens(executable))
        return UPDATE_NOT_FOUND;
    return UPDATE_DONE;
}

UPDATECODE AbandonUpdate(UPDATE* update)
{
    if (!update) return UPDATE_DONE;
    if (!RollBackUpdate(&update->run)) {
        update->restorePending = 1;
        return UPDATE_NOT_RESTORED;
    }
    update->restorePending = 0;
    update->step = 0;
    return UPDATE_DONE;
}

UPDATECODE CloseUpdate(UPDATE* update)
{
    if (!update) return UPDATE_DONE;
    const UPDATECODE code = AbandonUpdate(update);
    // Undoing failed: the journal stays on the disk for the next start; the handles go.
    if (update->run.file) PlatCloseFile(update->run.file);
    update->run.file = nullptr;
    ReleasePackage(&update->run.package);
    if (update->locked) PlatUnlockUpdates();
    update->locked = 0;
    return code;
}

UPDATECODE StartUpdate(UPDATE* update, const char* location, const char* installedVersion, int32_t language,
                       bool recordVersion, const FILEENTRY* table)
{
    if (!update || !location || !installedVersion || !table) return UPDATE_DESTINATION_FAULT;
    const UPDATECODE locked = LockUpdate(update);
    if (locked != UPDATE_DONE) return locked;
    // An update under way elsewhere, or one that could not be undone, is put back first.
    const bool elsewhere = UpdateBegun(&update->run) && strcmp(update->run.location, location) != 0;
    if ((elsewhere || update->restorePending) && AbandonUpdate(update) != UPDATE_DONE) return UPDATE_NOT_RESTORED;
    // Nothing begun to go on with (the last one finished, or was put back): start over.
    if (!UpdateBegun(&update->run) || update->finished) {
        EndRun(&update->run);
        update->step = 0;
        update->finished = 0;
    }
    if (!CopyText(update->location, sizeof update->location, location) ||
        !CopyText(update->installedVersion, sizeof update->installedVersion, installedVersion))
        return UPDATE_DESTINATION_FAULT;
    update->table = table;
    update->language = language;
    update->recordVersion = recordVersion ? 1 : 0;
    return UPDATE_DONE;
}

UPDATECODE StepUpdate(UPDATE* update)
{
    if (!update || !update->table || !update->locked || update->finished || update->restorePending ||
        UpdateStepsDone(update))
        return UPDATE_DESTINATION_FAULT;
    UPDATECODE code;
    if (update->step == 0) {
        // The package is opened and checked once here, and held by the run to its end.
        HELDPACKAGE package;
        memset(&package, 0, sizeof package);
        update->linkFound[0] = '\0';
        update->signature = 0;
        code = CheckUpdate(update, &package);
        if (code == UPDATE_DONE)
            code = BeginUpdate(&update->run, update->location, update->installedVersion, update->language,
                               update->table, &package);
        ReleasePackage(&package);  // held by the run now, unless it did not begin
    } else {
        code = ReplaceEntry(&update->run, update->step - 1);
    }
    if (code == UPDATE_DONE || code == UPDATE_SKIPPED) ++update->step;
    return code;
}

bool UpdateStepsDone(const UPDATE* update)
{
    return update && update->step > FILE_COUNT;
}

int UpdateEntry(const UPDATE* update)
{
    return update && update->step >= 1 && update->step <= FILE_COUNT ? update->step - 1 : -1;
}

int UpdateProgress(const UPDATE* update)
{
    return update ? update->step : 0;
}

UPDATECODE FinishUpdate(UPDATE* update)
{
    if (!update || !UpdateStepsDone(update) || update->finished) return UPDATE_DESTINATION_FAULT;
    const UPDATECODE code = CommitUpdate(&update->run, update->recordVersion != 0);
    if (code == UPDATE_DONE) {
        update->finished = 1;
    } else if (code == UPDATE_NOT_RESTORED) {
        update->restorePending = 1;
    } else {
        update->step = 0;  // put back: a retry starts over with the checks
    }
    return code;
}

bool UpdateFinished(const UPDATE* update)
{
    return update && update->finished;
}

bool UpdateNotRestored(const UPDATE* update)
{
    return update && update->restorePending;
}

bool UpdateUnderWay(const UPDATE* update)
{
    return update && UpdateBegun(&update->run) && !update->restorePending;
}

const char* UpdateJournal(const UPDATE* update)
{
    return update ? update->run.journal : "";
}

bool QuickStartFiles(const char* location, bool deleteFiles)
{
    char pattern[SETTING_SIZE];
    // No search can be made: nothing found, nothing deleted.
    if (!JoinPath(pattern, sizeof pattern, location, "qstart", "*.qst")) return deleteFiles;
    // A link in place of the folder leads outside the installation: nothing there is ours.
    if (PlatLinkIn(location, "qstart")) return deleteFiles;
    char name[260];
    PLATFIND search = PlatFindFirst(pattern, name, sizeof name);
    if (!deleteFiles) {
        if (search) PlatFindClose(search);
        return search != nullptr;
    }
    if (search) {
        do {
            char quickStart[SETTING_SIZE], whole[SETTING_SIZE];
            // A file whose path does not fit is left alone.
            if (!JoinText(quickStart, sizeof quickStart, "qstart/", name) ||
                !JoinPath(whole, sizeof whole, location, quickStart))
                continue;
            PlatMakeWritableIn(location, quickStart);
            PlatDeleteIn(location, quickStart);
        } while (PlatFindNext(search, name, sizeof name));
        PlatFindClose(search);
    }
    return true;
}
