// The update of an installation and the one driver of its steps (see update.h for the
// journal). A run ends with every file new and the new version recorded, or with every file
// as it was; when putting the files back fails too, the run says so (UPDATE_NOT_RESTORED) and
// its journal stays for the next start to finish the undoing.
#include "engine/update.h"
#include "platform/platform.h"
#include "wizard/catalogue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char* const JournalHeader = "kvupdate journal";
// Room the journal and the record may take beyond the new files.
const uint64_t SPACE_MARGIN = 64 * 1024;
enum { JOURNAL_LIMIT = 64 * 1024 };

// The one way paths are joined here: the parts one after the other, refused when the whole
// does not fit a SETTING_SIZE buffer.
bool Join(char* out, const char* a, const char* b, const char* c = "", const char* d = "")
{
    int n = snprintf(out, SETTING_SIZE, "%s%s%s%s", a, b, c, d);
    return n >= 0 && n < SETTING_SIZE;
}

bool JournalPathOf(char* out, const char* location)
{
    const char separator[2] = {PLAT_PATH_SEP, '\0'};
    return Join(out, location, separator, JOURNAL_NAME);
}

// Whether the file opens for reading (the game's executable).
bool Opens(const char* path)
{
    FILE* file = PlatOpenFile(path, "rb");
    if (!file) return false;
    PlatCloseFile(file);
    return true;
}

// Whether a file is there. It is asked of the folder, never by opening the file: a file that
// cannot be opened for a moment is there all the same, and taking it for absent would have
// a run delete or overwrite it.
bool Present(const char* path)
{
    return PlatFindPath(path) == PLAT_FOUND_YES;
}

bool Absent(const char* path)
{
    return PlatFindPath(path) == PLAT_FOUND_NO;
}

// Removes a file of ours; true when it is gone (also when it was never there).
bool Remove(const char* path)
{
    if (PlatDeleteFile(path) || Absent(path)) return true;
    PlatMakeWritable(path);  // a kept file may carry the installed file's read-only attribute
    return PlatDeleteFile(path) || Absent(path);
}

bool IsPicsCfg(const FILEENTRY& entry)
{
    const char* name = entry.name ? entry.name : "";
    const char* pics = "pics.cfg";
    for (; *name && *pics; ++name, ++pics) {
        char c = *name;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *pics) return false;
    }
    return *name == '\0' && *pics == '\0';
}

// A text that can stand in a journal line: no tab, no line end, no other control character.
bool PlainText(const char* text)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (*p < 32) return false;
    return true;
}

// Writes text to path as a new file, on the disk when it returns.
bool WriteNewFile(const char* path, const char* text)
{
    FILE* file = PlatOpenFile(path, "wb");
    if (!file) return false;
    size_t length = strlen(text);
    bool written = fwrite(text, 1, length, file) == length && PlatSyncFile(file);
    return PlatCloseFile(file) && written;
}

// Appends one line to the run's journal, on the disk when it returns.
bool Note(const UPDATERUN* run, const char* format, ...)
{
    char line[SETTING_SIZE * 3];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n < 0 || static_cast<size_t>(n) >= sizeof line) return false;
    FILE* file = PlatOpenFile(run->journal, "ab");
    if (!file) return false;
    bool written = fwrite(line, 1, static_cast<size_t>(n), file) == static_cast<size_t>(n) && PlatSyncFile(file);
    return PlatCloseFile(file) && written;
}

// The whole journal as text, or false when it cannot be read or is too large to be ours.
bool ReadJournal(const char* path, char* text, size_t capacity)
{
    FILE* file = PlatOpenFile(path, "rb");
    if (!file) return false;
    size_t n = fread(text, 1, capacity - 1, file);
    bool whole = n < capacity - 1 && !ferror(file);
    PlatCloseFile(file);
    if (!whole) return false;
    text[n] = '\0';
    return strlen(text) == n;
}

// Splits the next line off text (in place); null at the end.
char* NextLine(char** text)
{
    if (!*text || !**text) return nullptr;
    char* line = *text;
    char* end = strchr(line, '\n');
    if (end) {
        *end = '\0';
        *text = end + 1;
    } else {
        *text = nullptr;  // a last line without its end was cut by a crash
        return nullptr;
    }
    return line;
}

// "name<TAB>value...": the value after the tab when the line starts with name, else null.
char* Field(char* line, const char* name)
{
    size_t length = strlen(name);
    if (strncmp(line, name, length) != 0 || line[length] != '\t') return nullptr;
    return line + length + 1;
}

struct STEPLINE {
    char* relative;  // sub-folder and name
    bool existed;    // step: the installed file was there
    char* source;    // readme: the file moved from beside the package; null for a step
};

// Undoes or completes one announced step. False when a file could not be put back or removed.
bool SettleStep(const char* location, const STEPLINE& step, bool committed)
{
    char target[SETTING_SIZE], backup[SETTING_SIZE], temporary[SETTING_SIZE];
    if (!Join(target, location, step.relative) || !Join(backup, target, BACKUP_SUFFIX) ||
        !Join(temporary, target, TEMPORARY_SUFFIX))
        return false;
    bool settled = Remove(temporary);
    if (committed) return Remove(backup) && settled;
    if (step.source) {
        // The language's readme goes back beside the package.
        const PLATFOUND moved = PlatFindPath(target), left = PlatFindPath(step.source);
        if (moved == PLAT_FOUND_UNKNOWN || left == PLAT_FOUND_UNKNOWN) return false;
        if (moved == PLAT_FOUND_YES && left == PLAT_FOUND_NO) settled = PlatRenameFile(target, step.source) && settled;
        return settled;
    }
    if (!step.existed) return Remove(target) && settled;
    const PLATFOUND kept = PlatFindPath(backup);
    if (kept == PLAT_FOUND_UNKNOWN) return false;
    if (kept == PLAT_FOUND_YES) settled = PlatReplaceFile(backup, target) && settled;
    return settled;
}

enum PENDING {
    PENDING_NAMES,       // it names a journal
    PENDING_NONE,        // there is no name beside the package
    PENDING_UNREADABLE,  // there is one, but it cannot be read now
    PENDING_EMPTY        // it was cut short before it named anything
};

// The journal named beside the package.
PENDING PendingJournal(char* journal)
{
    FILE* file = PlatOpenFile(PENDING_NAME, "rb");
    if (!file) return Absent(PENDING_NAME) ? PENDING_NONE : PENDING_UNREADABLE;
    size_t n = fread(journal, 1, SETTING_SIZE - 1, file);
    const bool failed = ferror(file) != 0;
    PlatCloseFile(file);
    journal[n] = '\0';
    if (failed) return PENDING_UNREADABLE;
    return n > 0 && strlen(journal) == n ? PENDING_NAMES : PENDING_EMPTY;
}

// Removes the name beside the package when it names this journal.
void ForgetPending(const char* journal)
{
    char named[SETTING_SIZE];
    if (PendingJournal(named) == PENDING_NAMES && strcmp(named, journal) == 0) Remove(PENDING_NAME);
}

// The checks before anything is touched, in this order of precedence: a missing source or a
// damaged package (UPDATE_PACKAGE_FAULT), an installed version this update does not fit
// (UPDATE_INCOMPATIBLE), then the installation: every path the run forms must fit, no file
// may be held by another program, the drive must have room for the new files, and a journal
// left there by an earlier run must settle (UPDATE_DESTINATION_FAULT).
UPDATECODE CheckUpdate(const char* location, const char* installedVersion, int32_t language, const FILEENTRY* table)
{
    if (!location || !installedVersion || !table || language < 0 || language >= README_FILE_COUNT)
        return UPDATE_PACKAGE_FAULT;
    // Every source must be there, and the package whole.
    bool dataEntries = false;
    for (int i = 0; i < FILE_COUNT; ++i) {
        const bool readme = IsReadmeEntry(table[i]);
        FILE* source = PlatOpenFile(readme ? ReadmeFiles[language] : PACKAGE_NAME, "r");
        if (!source) return UPDATE_PACKAGE_FAULT;
        PlatCloseFile(source);
        dataEntries = dataEntries || !readme;
    }
    if (dataEntries && !PackageIsWhole(table)) return UPDATE_PACKAGE_FAULT;
    if (!CompatibleVersion(installedVersion)) return UPDATE_INCOMPATIBLE;

    // Every path the run forms fits, and no file is held by a running game.
    char journal[SETTING_SIZE];
    if (!PlainText(location) || !PlainText(installedVersion) || !JournalPathOf(journal, location))
        return UPDATE_DESTINATION_FAULT;
    for (int i = 0; i < FILE_COUNT; ++i) {
        char target[SETTING_SIZE], longest[SETTING_SIZE];
        if (!Join(target, location, table[i].subfolder, table[i].name) ||
            !Join(longest, target, BACKUP_SUFFIX) || !Join(longest, target, TEMPORARY_SUFFIX))
            return UPDATE_DESTINATION_FAULT;
        if (PlatCheckReplaceable(target) == PLAT_FILE_IN_USE) return UPDATE_DESTINATION_FAULT;
    }
    // The old files stay until the new version is recorded: the new ones need room of their own.
    const int64_t newBytes = dataEntries ? PackageDataBytes(table) : 0;
    uint64_t freeBytes = 0;
    if (newBytes < 0) return UPDATE_PACKAGE_FAULT;
    if (PlatFreeSpace(location, &freeBytes) && freeBytes < static_cast<uint64_t>(newBytes) + SPACE_MARGIN)
        return UPDATE_DESTINATION_FAULT;
    // What an earlier run left here is settled before a new one starts.
    if (!SettleJournal(journal)) return UPDATE_DESTINATION_FAULT;
    return UPDATE_DONE;
}

bool UpdateBegun(const UPDATERUN* run)
{
    return run && run->journal[0] != '\0';
}

// Starts the journal of a run at location. Nothing is replaced yet.
UPDATECODE BeginUpdate(UPDATERUN* run, const char* location, const char* installedVersion, int32_t language,
                       const FILEENTRY* table)
{
    if (!run || !location || !installedVersion || !table || UpdateBegun(run)) return UPDATE_DESTINATION_FAULT;
    UPDATERUN begun;
    memset(&begun, 0, sizeof begun);
    if (!Join(begun.location, location, "") || !JournalPathOf(begun.journal, location) || !PlainText(location) ||
        !PlainText(installedVersion))
        return UPDATE_DESTINATION_FAULT;
    begun.table = table;
    begun.language = language;

    char header[SETTING_SIZE * 3];
    int n = snprintf(header, sizeof header, "%s\nlocation\t%s\nversion\t%s\n", JournalHeader, location, installedVersion);
    if (n < 0 || static_cast<size_t>(n) >= sizeof header) return UPDATE_DESTINATION_FAULT;
    if (!WriteNewFile(begun.journal, header)) {
        Remove(begun.journal);
        return UPDATE_DESTINATION_FAULT;
    }
    // Named beside the package too: a location typed by the player is not in the record.
    // An update folder that cannot be written (a CD) keeps no name; the journal at the
    // record's location is found all the same.
    if (!WriteNewFile(PENDING_NAME, begun.journal)) Remove(PENDING_NAME);
    *run = begun;
    return UPDATE_DONE;
}

// Replaces the installed file of table entry `entry` with the package's copy, keeping the
// installed one. On a failure the installed file is as it was.
UPDATECODE ReplaceEntry(UPDATERUN* run, int entry)
{
    if (!UpdateBegun(run) || entry < 0 || entry >= FILE_COUNT) return UPDATE_DESTINATION_FAULT;
    const FILEENTRY& file = run->table[entry];
    char relative[SETTING_SIZE], target[SETTING_SIZE], backup[SETTING_SIZE], temporary[SETTING_SIZE];
    if (!Join(relative, file.subfolder, file.name) || !Join(target, run->location, relative) ||
        !Join(backup, target, BACKUP_SUFFIX) || !Join(temporary, target, TEMPORARY_SUFFIX))
        return UPDATE_DESTINATION_FAULT;
    const PLATFOUND found = PlatFindPath(target);
    if (found == PLAT_FOUND_UNKNOWN) return UPDATE_DESTINATION_FAULT;
    const bool existed = found == PLAT_FOUND_YES;
    // Announced before anything of the step is done.
    if (!Note(run, "step\t%s\t%d\n", relative, existed ? 1 : 0)) return UPDATE_DESTINATION_FAULT;

    if (IsReadmeEntry(file)) {
        // The language's readme moves from beside the package onto the target.
        const char* readme = ReadmeFiles[run->language];
        if (!Note(run, "readme\t%s\t%s\n", relative, readme)) return UPDATE_DESTINATION_FAULT;
        if (existed && !PlatRenameFile(target, backup)) return UPDATE_DESTINATION_FAULT;
        PlatMakeWritable(readme);
        if (PlatRenameFile(readme, target)) return UPDATE_DONE;
        if (existed) PlatRenameFile(backup, target);
        return UPDATE_DESTINATION_FAULT;
    }

    unsigned char packageFault = 0;
    UPDATECODE failed = UPDATE_DESTINATION_FAULT;
    if (!ExtractFile(entry, temporary, &packageFault, run->table)) {
        if (packageFault == 1) failed = UPDATE_PACKAGE_FAULT;
    } else {
        // The new file takes the installed file's permissions, then their places change:
        // the installed file is kept aside, the new one moved in.
        if (existed) PlatCopyPermissions(target, temporary);
        if (!existed || PlatRenameFile(target, backup)) {
            if (PlatRenameFile(temporary, target)) return UPDATE_DONE;
            if (existed) PlatRenameFile(backup, target);
        }
    }
    Remove(temporary);
    if (failed == UPDATE_DESTINATION_FAULT && IsPicsCfg(file)) return UPDATE_SKIPPED;
    return failed;
}

// Undoes a run that has not committed: every replaced file put back, every file of the run
// removed. True when the installation is as it was (the run is then over); false leaves the
// journal for a later try.
bool RollBackUpdate(UPDATERUN* run)
{
    if (!UpdateBegun(run)) return true;
    if (!SettleJournal(run->journal)) return false;
    memset(run, 0, sizeof *run);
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
        char location[SETTING_SIZE];
        memcpy(location, run->location, sizeof location);
        if (!RollBackUpdate(run)) return UPDATE_NOT_RESTORED;
        // A record that was set but not flushed may hold the new version all the same; the
        // journal was then settled as committed, and the update is in.
        char recorded[SETTING_SIZE], recordedLocation[SETTING_SIZE];
        const bool in = ReadSetting(INSTALL_KEY, "Version", recorded, sizeof recorded) &&
                        strcmp(recorded, UPDATE_VERSION) == 0 &&
                        ReadSetting(INSTALL_KEY, "Location", recordedLocation, sizeof recordedLocation) &&
                        strcmp(recordedLocation, location) == 0;
        return in ? UPDATE_DONE : UPDATE_DESTINATION_FAULT;
    }
    // From here the update is in: a crash settles the journal by removing the kept files.
    // Without a record to go by, the journal's own line is the commit point.
    if (!Note(run, "committed\n") && !recordVersion)
        return RollBackUpdate(run) ? UPDATE_DESTINATION_FAULT : UPDATE_NOT_RESTORED;
    SettleJournal(run->journal);
    memset(run, 0, sizeof *run);
    return UPDATE_DONE;
}

}  // namespace

// ---- The driver -----------------------------------------------------------------------

UPDATECODE FindGame(const UPDATE* update, const char* requested, GAMEFOUND* found, const FILEENTRY* table)
{
    if (!found) return UPDATE_NOT_FOUND;
    memset(found, 0, sizeof *found);
    // A run cut short by a crash is settled first: it may have left no executable behind.
    // The run of this process is left alone: its own undoing puts its files back.
    const bool ownRun = update && UpdateBegun(&update->run);
    if (!ownRun && !SettleJournals(table ? table : FileTable)) found->unsettled = 1;

    if (!ReadSetting(INSTALL_KEY, "Version", found->installedVersion, SETTING_SIZE)) return UPDATE_NOT_FOUND;
    RewriteOldVersion(found->installedVersion);
    char recorded[SETTING_SIZE];
    const bool hasRecord = ReadSetting(INSTALL_KEY, "Location", recorded, SETTING_SIZE);
    if (requested && requested[0]) {
        if (!Join(found->location, requested, "")) return UPDATE_NOT_FOUND;
        found->recorded = hasRecord && strcmp(recorded, requested) == 0;
    } else {
        if (!hasRecord) return UPDATE_NOT_FOUND;
        memcpy(found->location, recorded, SETTING_SIZE);
        found->recorded = 1;
    }
    // A location too long to name the executable is no installation.
    const char separator[2] = {PLAT_PATH_SEP, '\0'};
    char executable[SETTING_SIZE];
    if (!Join(executable, found->location, separator, INSTALL_EXECUTABLE) || !Opens(executable))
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

UPDATECODE StartUpdate(UPDATE* update, const char* location, const char* installedVersion, int32_t language,
                       bool recordVersion, const FILEENTRY* table)
{
    if (!update || !location || !installedVersion || !table) return UPDATE_DESTINATION_FAULT;
    // An update under way elsewhere, or one that could not be undone, is put back first.
    const bool elsewhere = UpdateBegun(&update->run) && strcmp(update->run.location, location) != 0;
    if ((elsewhere || update->restorePending) && AbandonUpdate(update) != UPDATE_DONE) return UPDATE_NOT_RESTORED;
    // Nothing begun to go on with (the last one finished, or was put back): start over.
    if (!UpdateBegun(&update->run) || update->finished) {
        memset(&update->run, 0, sizeof update->run);
        update->step = 0;
        update->finished = 0;
    }
    if (!Join(update->location, location, "") || !Join(update->installedVersion, installedVersion, ""))
        return UPDATE_DESTINATION_FAULT;
    update->table = table;
    update->language = language;
    update->recordVersion = recordVersion ? 1 : 0;
    return UPDATE_DONE;
}

UPDATECODE StepUpdate(UPDATE* update)
{
    if (!update || !update->table || update->finished || update->restorePending || UpdateStepsDone(update))
        return UPDATE_DESTINATION_FAULT;
    UPDATECODE code;
    if (update->step == 0) {
        code = CheckUpdate(update->location, update->installedVersion, update->language, update->table);
        if (code == UPDATE_DONE)
            code = BeginUpdate(&update->run, update->location, update->installedVersion, update->language,
                               update->table);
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

bool SettleJournal(const char* journalPath)
{
    if (!journalPath || !journalPath[0]) return true;
    static char text[JOURNAL_LIMIT];
    if (!ReadJournal(journalPath, text, sizeof text)) {
        if (!Absent(journalPath)) return false;  // there, but not readable: leave it
        ForgetPending(journalPath);
        return true;
    }
    char* rest = text;
    char* line = NextLine(&rest);
    char* location = nullptr;
    char* version = nullptr;
    if (line && strcmp(line, JournalHeader) == 0 && (line = NextLine(&rest)) != nullptr) location = Field(line, "location");
    if (location && (line = NextLine(&rest)) != nullptr) version = Field(line, "version");
    if (!location || !version) {
        // Cut short while it was being started: nothing was touched yet.
        bool removed = Remove(journalPath);
        if (removed) ForgetPending(journalPath);
        return removed;
    }

    STEPLINE steps[FILE_COUNT * 4];
    int count = 0;
    bool committed = false, recording = false;
    while ((line = NextLine(&rest)) != nullptr) {
        if (strcmp(line, "committed") == 0) {
            committed = true;
            continue;
        }
        if (strcmp(line, "recording") == 0) {
            recording = true;
            continue;
        }
        char* value = Field(line, "step");
        char* readme = value ? nullptr : Field(line, "readme");
        char* fields = value ? value : readme;
        char* tab = fields ? strchr(fields, '\t') : nullptr;
        if (!tab || count >= static_cast<int>(sizeof steps / sizeof steps[0])) continue;
        *tab = '\0';
        steps[count++] = STEPLINE{fields, value && tab[1] == '1', readme ? tab + 1 : nullptr};
    }
    // The record is the commit point: a run whose new version reached the record is in,
    // even when the crash came before the journal said so. Before the run set out to record
    // it, the record cannot hold it; after, a record that cannot be read leaves the journal
    // for a later try.
    if (!committed && recording && strcmp(version, UPDATE_VERSION) != 0) {
        char recorded[SETTING_SIZE], recordedLocation[SETTING_SIZE];
        if (!ReadSetting(INSTALL_KEY, "Version", recorded, sizeof recorded)) return false;
        if (strcmp(recorded, UPDATE_VERSION) == 0) {
            if (!ReadSetting(INSTALL_KEY, "Location", recordedLocation, sizeof recordedLocation)) return false;
            committed = strcmp(recordedLocation, location) == 0;
        }
    }

    bool settled = true;
    for (int i = count - 1; i >= 0; --i) settled = SettleStep(location, steps[i], committed) && settled;
    if (!settled || !Remove(journalPath)) return false;
    ForgetPending(journalPath);
    return true;
}

bool SettleJournals(const FILEENTRY* table)
{
    if (!table) return false;
    bool settled = true;
    char journal[SETTING_SIZE];
    switch (PendingJournal(journal)) {
    case PENDING_NAMES: settled = SettleJournal(journal) && settled; break;
    case PENDING_EMPTY: settled = Remove(PENDING_NAME) && settled; break;
    case PENDING_UNREADABLE: settled = false; break;
    case PENDING_NONE: break;
    }
    char location[SETTING_SIZE];
    if (ReadSetting(INSTALL_KEY, "Location", location, sizeof location) && JournalPathOf(journal, location)) {
        const bool journalled = !Absent(journal);
        settled = SettleJournal(journal) && settled;
        // Temporary files with no journal to name them are leftovers of ours.
        for (int i = 0; !journalled && i < FILE_COUNT; ++i) {
            char temporary[SETTING_SIZE];
            if (Join(temporary, location, table[i].subfolder, table[i].name, TEMPORARY_SUFFIX) && Present(temporary))
                settled = Remove(temporary) && settled;
        }
    }
    return settled;
}

bool QuickStartFiles(const char* location, bool deleteFiles)
{
    const char sep = PLAT_PATH_SEP;
    char pattern[SETTING_SIZE];
    int n = snprintf(pattern, sizeof pattern, "%s%cqstart%c*.qst", location, sep, sep);
    if (n < 0 || n >= SETTING_SIZE) return deleteFiles;  // no search can be made: nothing found, nothing deleted
    char name[260];
    PLATFIND search = PlatFindFirst(pattern, name, sizeof name);
    if (!deleteFiles) {
        if (search) PlatFindClose(search);
        return search != nullptr;
    }
    if (search) {
        do {
            char path[SETTING_SIZE];
            // A file whose path does not fit is left alone.
            n = snprintf(path, sizeof path, "%s%cqstart%c%s", location, sep, sep, name);
            if (n < 0 || n >= SETTING_SIZE) continue;
            PlatMakeWritable(path);
            PlatDeleteFile(path);
        } while (PlatFindNext(search, name, sizeof name));
        PlatFindClose(search);
    }
    return true;
}
