// The update of an installation, all or nothing: finding the game, the checks before anything
// is touched, one replaced file at a time, and the commit that records the new version. No
// pages and no pixels: each operation returns a code that the wizard (or a command-line run)
// turns into what the user sees.
//
// A run keeps every installed file it replaces, moved aside to "<file>.kvold" in the same
// folder, until the new version is recorded. Before anything is replaced it creates a journal,
// "<location>/kvupdate.kvjournal" (new, never through a link, written through one handle until
// it is removed), and names its folder in the program's own registry key (UPDATER_KEY_PATH,
// "Journal"), so that a run cut short by a crash is found at the next start:
//
//   kvupdate journal
//   location<TAB><installation folder>
//   version<TAB><the installed version text found, escaped: a byte below 32 and "%" as %XX>
//   step<TAB><sub-folder and name>    before each replaced file is touched: 1 it existed, 0 not
//        <TAB><1|0>
//   readme<TAB><sub-folder and name><TAB><readme file moved from beside the package>
//   recording                          before the new version is written to the record
//   committed                          once the new version is recorded and on the disk
//
// Every line is on the disk before what it announces is done. Settling a journal that is not
// committed puts every kept file back and removes every file the run made; settling a
// committed one removes the kept files. Either way the journal and its name go. A journal
// that says "recording" but not "committed" goes by the record: committed when the record
// holds the new version at the journal's location, left alone while the record cannot be read.
//
// Anyone who can write the installation folder can write a journal there, so a journal is
// settled only when it stands in the folder that the program's key or the record names, its
// location line names that same folder, and every line is one this program writes: a step
// names one entry of the file table exactly as the table spells it, at most once; a readme
// line follows its entry's step and names one of the readme files, without a folder. A
// journal with anything else is refused whole: nothing is touched and it stays for an
// administrator to look at. A last line without its line end was never acted on and is
// dropped. One process at a time changes an installation: the driver holds the machine's
// update lock (PlatLockUpdates) from before it settles anything until it is closed.
#ifndef KV_ENGINE_UPDATE_H
#define KV_ENGINE_UPDATE_H

#include "engine/package.h"
#include "engine/record.h"

#include <cstdint>
#include <cstdio>

enum UPDATECODE {
    UPDATE_DONE = 0,
    UPDATE_SKIPPED = 1,            // a "pics.cfg" that cannot be written: passed over
    UPDATE_PACKAGE_FAULT = 2,      // a source of the update is missing or the package is damaged
    UPDATE_DESTINATION_FAULT = 3,  // the installation cannot be written (in use, no room, a path too long)
    UPDATE_INCOMPATIBLE = 4,       // the installed version cannot take this update
    UPDATE_NOT_FOUND = 5,          // no installation: the record or the executable is missing
    UPDATE_NOT_RESTORED = 6,       // the run had to be undone and could not be: its journal is left
    UPDATE_REFUSED = 7,            // a journal, or the registry naming it, is not this program's: nothing touched
    UPDATE_BUSY = 8                // another process is updating
};

// A file another program holds for a moment (a virus scanner, the search indexer, a backup)
// is waited for: a move, delete or check of the installation's files, in the steps, their
// undoing and the settling of a journal, that meets one is tried again up to BUSY_WAITS
// times, BUSY_WAIT_MS apart, and then fails as any other. The notice, when set, hears of each
// wait before it is taken: the folder, the name and which wait it is, from 1.
enum { BUSY_WAITS = 4, BUSY_WAIT_MS = 1000 };
typedef void (*BUSYNOTICE)(const char* folder, const char* name, int wait);
void SetBusyNotice(BUSYNOTICE notice);

#define JOURNAL_NAME "kvupdate.kvjournal"
#define BACKUP_SUFFIX ".kvold"
#define TEMPORARY_SUFFIX ".kvnew"

// The journal of a run in progress. All zero: no run begun.
struct UPDATERUN {
    char location[SETTING_SIZE];  // the installation being updated
    char journal[SETTING_SIZE];   // the journal's path; empty when no run is begun
    FILE* file;                   // the journal, open for writing and reading from its creation
    const FILEENTRY* table;
    int32_t language;             // chooses the readme file for a readme entry
    uint8_t announced[FILE_COUNT];  // the entry's step is in the journal (a retried step is not written again)
    HELDPACKAGE package;          // the package checked by the first step, read by every other
};

// A path in the installation as a report names it: the location (at most 199 characters) and
// an entry's name below it, whole.
enum { LINK_TEXT_SIZE = 2 * SETTING_SIZE };

// Why a journal was refused. All zero: none was.
struct JOURNALREFUSAL {
    char journal[SETTING_SIZE];  // its path; empty when the registry itself was not trusted
    int32_t line;                // the line refused, from 1; 0 for the journal as a whole
    char text[LINK_TEXT_SIZE + 32];  // that line, each byte below 32 or above 126 shown as '?'
};

// One update, from its checks to its commit or its undoing: what it is for and how far it has
// come. All zero: no update started. Only the functions below read or write it; a caller
// starts it, steps it until its steps are done, finishes it, and abandons it when it stops
// before that (a failure it does not retry, an interruption, the wizard closed).
struct UPDATE {
    char location[SETTING_SIZE];          // the installation being updated
    char installedVersion[SETTING_SIZE];  // the version found there
    const FILEENTRY* table;               // the files replaced (the update's table; tests give their own)
    int32_t language;                     // chooses the readme file for a readme entry
    uint8_t recordVersion;                // the new version is recorded at the finish
    uint8_t restorePending;               // the run was to be undone and could not be yet
    uint8_t finished;                     // the new version is in
    int32_t step;                         // steps done: 0 before the checks, then 1 + the files replaced
    uint8_t locked;                       // this update holds the machine's update lock
    UPDATERUN run;                        // the journal, begun by the first step
    JOURNALREFUSAL refusal;               // set with UPDATE_REFUSED
    char linkFound[LINK_TEXT_SIZE];       // a link in the installation that stopped the checks
    const PACKAGEKEYS* keys;              // the keys packages are taken from; null: the build's
    uint8_t signature;                    // a SIGNATURECHECK that stopped the checks (0: none did)
    unsigned char signer[DIGEST_SIZE];    // the fingerprint the refused package was signed with
};

// What FindGame found. All zero: nothing read.
struct GAMEFOUND {
    char installedVersion[SETTING_SIZE];  // the record's "Version", a "3.69" in it read as "3.70"
    char location[SETTING_SIZE];          // the folder to update
    uint8_t recorded;                     // the folder is the one the record names
    uint8_t unsettled;                    // what an earlier run left could not all be settled
};

// Takes the machine's update lock for this update: UPDATE_DONE, or UPDATE_BUSY while another
// process holds it (UPDATE_DESTINATION_FAULT when it cannot be asked for). FindGame and
// StartUpdate take it too; CloseUpdate lets it go.
UPDATECODE LockUpdate(UPDATE* update);

// Finds the installation: first takes the lock and settles what a run cut short left (never the live run of
// `update`, which its own undoing puts back; null when there is none; `table` names the
// leftovers it looks for), then reads the record's
// "Version" and "Location" and checks that the game's executable opens in the folder: the
// record's, or `requested` when it is given and not empty (a folder named by an
// administrator; the record's version still decides). UPDATE_DONE or UPDATE_NOT_FOUND; what
// was read is in `found` either way. A location holding a byte below 32 names no folder
// (UPDATE_NOT_FOUND). UPDATE_BUSY and UPDATE_REFUSED (see update->refusal) stop it before the
// record is read.
UPDATECODE FindGame(UPDATE* update, const char* requested, GAMEFOUND* found,
                    const FILEENTRY* table = FileTable);

// Sets an update up for the installation at location, found at installedVersion. Nothing is
// touched unless an earlier update of this record must first be undone: one at another
// location, or one whose undoing failed before (UPDATE_NOT_RESTORED when it still cannot be).
// An update under way at the same location goes on from the step it stopped at, so that a
// failed step is retried. recordVersion: the finish writes the new version to the record;
// without it the run is committed by its journal alone (an installation the record does not
// name).
UPDATECODE StartUpdate(UPDATE* update, const char* location, const char* installedVersion, int32_t language,
                       bool recordVersion, const FILEENTRY* table = FileTable);
// The next step: the checks before anything is touched and the journal's start, then one
// file of the table per step. UPDATE_DONE or UPDATE_SKIPPED moves the update on; any other
// code leaves it at the step that failed, with that file as it was, to be retried or
// abandoned.
UPDATECODE StepUpdate(UPDATE* update);
// True once every step is done and the update waits for its finish.
bool UpdateStepsDone(const UPDATE* update);
// The table entry the next step replaces; -1 for the checks, or when the steps are done.
int UpdateEntry(const UPDATE* update);
// Steps done so far, 0 to FILE_COUNT + 1 (the progress of the run).
int UpdateProgress(const UPDATE* update);
// Records the new version: the commit point. UPDATE_DONE: the update is in and nothing of the
// run is left. When it cannot be recorded, the run is undone: UPDATE_DESTINATION_FAULT when
// the installation is as it was, UPDATE_NOT_RESTORED when it could not be put back.
UPDATECODE FinishUpdate(UPDATE* update);
// Undoes whatever the update replaced. UPDATE_DONE when the installation is as it was (also
// when nothing was begun), UPDATE_NOT_RESTORED when it could not be put back: the journal
// stays, and a later start or abandon tries again.
UPDATECODE AbandonUpdate(UPDATE* update);
// True once the new version is in.
bool UpdateFinished(const UPDATE* update);
// True when the update was to be undone and its files could not all be put back.
bool UpdateNotRestored(const UPDATE* update);
// Abandons the update (see AbandonUpdate) and lets the update lock go: the end of a process's
// updates. Its code is AbandonUpdate's.
UPDATECODE CloseUpdate(UPDATE* update);
// True while an update has begun changing the installation and is neither finished nor undone.
bool UpdateUnderWay(const UPDATE* update);
// The journal of an update under way (or whose undoing failed); empty when there is none.
const char* UpdateJournal(const UPDATE* update);

// At start, before the installation is looked for: settles the journal in the folder the
// program's key names and the one at the record's location, and removes temporary files of
// ours left there without a journal. UPDATE_DONE when nothing is left to settle,
// UPDATE_REFUSED (with *refusal, when given) when a journal or the registry is not to be
// trusted, UPDATE_DESTINATION_FAULT when something could not be settled now.
UPDATECODE SettleJournals(const FILEENTRY* table = FileTable, JOURNALREFUSAL* refusal = nullptr);

// The installation's quick-start files ("qstart/*.qst"): deleted (true), or only asked for
// (whether there is at least one).
bool QuickStartFiles(const char* location, bool deleteFiles);

#endif
