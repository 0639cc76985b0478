// The update of an installation, all or nothing: finding the game, the checks before anything
// is touched, one replaced file at a time, and the commit that records the new version. No
// pages and no pixels: each operation returns a code that the wizard (or a command-line run)
// turns into what the user sees.
//
// A run keeps every installed file it replaces, moved aside to "<file>.kvold" in the same
// folder, until the new version is recorded. Before anything is replaced it writes a journal,
// "<location>/kvupdate.kvjournal", and names the journal in "update.kvpending" beside the
// package, so that a run cut short by a crash is found at the next start:
//
//   kvupdate journal
//   location<TAB><installation folder>
//   version<TAB><the installed version text found>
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
#ifndef KV_ENGINE_UPDATE_H
#define KV_ENGINE_UPDATE_H

#include "engine/package.h"
#include "engine/record.h"

#include <cstdint>

enum UPDATECODE {
    UPDATE_DONE = 0,
    UPDATE_SKIPPED = 1,            // a "pics.cfg" that cannot be written: passed over
    UPDATE_PACKAGE_FAULT = 2,      // a source of the update is missing or the package is damaged
    UPDATE_DESTINATION_FAULT = 3,  // the installation cannot be written (in use, no room, a path too long)
    UPDATE_INCOMPATIBLE = 4,       // the installed version cannot take this update
    UPDATE_NOT_FOUND = 5           // no installation: the record or the executable is missing
};

#define JOURNAL_NAME "kvupdate.kvjournal"
#define PENDING_NAME "update.kvpending"
#define BACKUP_SUFFIX ".kvold"
#define TEMPORARY_SUFFIX ".kvnew"

// A run in progress. All zero: no run begun.
struct UPDATERUN {
    char location[SETTING_SIZE];  // the installation being updated
    char journal[SETTING_SIZE];   // the journal's path; empty when no run is begun
    const FILEENTRY* table;
    int32_t language;             // chooses the readme file for a readme entry
};

// Reads the installation record: "Version" (a "3.69" in it rewritten to "3.70") and
// "Location", each into a SETTING_SIZE buffer, and checks that the game's executable opens
// there. UPDATE_DONE or UPDATE_NOT_FOUND.
UPDATECODE FindGame(char* installedVersion, char* location);

// The checks before anything is touched, in this order of precedence: a missing source or a
// damaged package (UPDATE_PACKAGE_FAULT), an installed version this update does not fit
// (UPDATE_INCOMPATIBLE), then the installation: every path the run forms must fit, no file
// may be held by another program, the drive must have room for the new files, and a journal
// left there by an earlier run must settle (UPDATE_DESTINATION_FAULT).
UPDATECODE CheckUpdate(const char* location, const char* installedVersion, int32_t language,
                       const FILEENTRY* table = FileTable);

// Starts the journal of a run at location. Nothing is replaced yet.
UPDATECODE BeginUpdate(UPDATERUN* run, const char* location, const char* installedVersion, int32_t language,
                       const FILEENTRY* table = FileTable);
bool UpdateBegun(const UPDATERUN* run);

// Replaces the installed file of table entry `entry` with the package's copy, keeping the
// installed one. On a failure the installed file is as it was.
UPDATECODE ReplaceEntry(UPDATERUN* run, int entry);

// Records the new version: the commit point. When the record cannot be written and put on
// the disk, every file is put back and the result is UPDATE_DESTINATION_FAULT. On success the
// kept files and the journal are removed and the run is over. Without recordVersion (an
// installation that is not the record's) the run is committed by its journal alone.
UPDATECODE CommitUpdate(UPDATERUN* run, bool recordVersion = true);

// Undoes a run that has not committed: every replaced file put back, every file of the run
// removed. True when the installation is as it was (the run is then over); false leaves the
// journal for a later try.
bool RollBackUpdate(UPDATERUN* run);

// At start, before the installation is looked for: settles the journal at the registry's
// location and the one named beside the package, and removes temporary files of ours left
// there without a journal. True when nothing is left to settle.
bool SettleJournals(const FILEENTRY* table = FileTable);
// Settles one journal (see above). True when it is settled and removed, or does not exist.
bool SettleJournal(const char* journalPath);

// The installation's quick-start files ("qstart/*.qst"): deleted (true), or only asked for
// (whether there is at least one).
bool QuickStartFiles(const char* location, bool deleteFiles);

#endif
