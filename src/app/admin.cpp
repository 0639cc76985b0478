// The silent update, the package check and the usage: the engine's functions, reported line
// by line, without a window and without a box.
#include "app/admin.h"
#include "base/text.h"
#include "gfx/bfio.h"
#include "app/report.h"
#include "engine/update.h"
#include "platform/platform.h"
#include "engine/version.h"

#include <cstdio>
#include <cstring>

namespace {

// An entry's place in the installation as the report names it: "data\euro.cfg".
const char* Shown(const FILEENTRY& entry, char* out, size_t size)
{
    // A null subfolder counts as the installation's own folder. Separators at its start are
    // stripped so the shown path begins with the folder's name, as in the report's
    // "data\euro.cfg".
    const char* folder = entry.subfolder ? entry.subfolder : "";
    while (*folder == PLAT_PATH_SEP) ++folder;
    JoinText(out, size, folder, entry.name);
    return out;
}

// The exit status for an engine's failure, with the report's line about it.
int Failed(UPDATECODE code, const char* what)
{
    // Each listed engine code has its own exit status. Every other code, including any not named
    // here, is reported as a write failure and gives EXIT_WRITE_FAILED (9).
    switch (code) {
    case UPDATE_NOT_FOUND:
        Report("%s: the game was not found", what);
        return EXIT_NOT_FOUND;
    case UPDATE_PACKAGE_FAULT:
        Report("%s: update.dat or a file of the update is missing or damaged", what);
        return EXIT_PACKAGE;
    case UPDATE_INCOMPATIBLE:
        Report("%s: the installed version cannot take this update", what);
        return EXIT_INCOMPATIBLE;
    case UPDATE_BUSY:
        Report("%s: another update is running", what);
        return EXIT_BUSY;
    default:
        Report("%s: a file of the game could not be written (in use, read-only, a path too long, or no room)", what);
        return EXIT_WRITE_FAILED;
    }
}

// The report's line for a package's signature, checked against keys (none: any is taken).
// True when the keys take the package.
bool ReportSignature(const PACKAGEREPORT& report, const PACKAGEKEYS& keys, const char* whose)
{
    // Room for two characters per digest byte and the terminating zero.
    char fingerprint[2 * DIGEST_SIZE + 1];
    // Formatted before the present check so that every branch below can name the signer, whether
    // or not a signature is there.
    FingerprintText(report.signature.fingerprint, fingerprint);
    if (report.signature.present)
        Report("update.dat is signed by %s", fingerprint);
    else
        Report("update.dat is not signed");
    // An empty key set takes any package, signed or not. Callers reach this only after the package
    // was found whole, so the size and digest check still applies.
    if (keys.count == 0) {
        Report("this kvupdate was built without keys: it takes any whole package");
        return true;
    }
    // The signature is checked against the trailer's bytes and this build's UPDATE_VERSION. A
    // package signed by a known key for another version string therefore falls to the default
    // branch, not SIGNATURE_OTHER_KEY.
    switch (CheckSignature(report.signature, report.trailerBytes, UPDATE_VERSION, keys)) {
    case SIGNATURE_ACCEPTED:
        Report("the signature holds for \"%s\": %s takes this package", UPDATE_VERSION, whose);
        return true;
    case SIGNATURE_NONE:
        Report("%s takes only packages signed by its keys", whose);
        return false;
    case SIGNATURE_OTHER_KEY:
        Report("%s does not take packages signed by %s", whose, fingerprint);
        return false;
    default:
        Report("the signature by %s does not hold for these bytes and \"%s\": the package was changed, or "
               "was signed for another version",
               fingerprint, UPDATE_VERSION);
        return false;
    }
}

// Checks update.dat in the current folder and installs nothing. The keys are those from -key when
// given, otherwise the build's. The status is EXIT_DONE only when the package is whole and the
// chosen keys take it; every other outcome gives EXIT_PACKAGE.
int Verify(const COMMANDLINE& command)
{
    // The keys to check against: the one given, or the build's.
    PACKAGEKEYS given;
    // Zeroing leaves count at 0. When no -key is given, this set stays unused and the build's keys
    // are chosen below.
    memset(&given, 0, sizeof given);
    if (command.key[0]) {
        // Any result other than done or unreadable, including an unsupported platform, is reported
        // as a key of the wrong kind.
        switch (PlatReadPublicKey(command.key, &given.keys[0])) {
        case PLAT_KEY_DONE:
            given.count = 1;
            break;
        case PLAT_KEY_UNREADABLE:
            Report("the key %s cannot be read", command.key);
            return EXIT_PACKAGE;
        default:
            Report("the key %s is not a PEM public key on the curve P-256", command.key);
            return EXIT_PACKAGE;
        }
    }
    PACKAGEREPORT report;
    const bool whole = VerifyPackage(FileTable, &report);
    // Without a header there are no per-file results to list, so the run stops with status 5
    // before any per-file line.
    if (!report.headerRead) {
        Report("update.dat: missing, or too short for its header");
        Report("update.dat is damaged or missing");
        return EXIT_PACKAGE;
    }
    // Without a trailer, each file is checked by size alone. A failed entry is then shown as
    // MISSING rather than DIGEST MISMATCH.
    if (!report.trailer) Report("update.dat carries no digests (an older packer's): checked for size alone");
    for (int i = 0; i < FILE_COUNT; ++i) {
        if (IsReadmeEntry(FileTable[i])) continue;
        Report("%s %ld %s", FileTable[i].name, static_cast<long>(report.sizes[i]),
               report.matches[i] ? "ok" : (report.trailer ? "DIGEST MISMATCH" : "MISSING"));
    }
    // The verdict comes from VerifyPackage's return value, not from the listed lines.
    if (!whole) {
        Report("update.dat is damaged");
        return EXIT_PACKAGE;
    }
    Report("update.dat is whole");
    // The signature is only judged for a whole package. The last argument names, in the report,
    // who takes or refuses it.
    return ReportSignature(report, command.key[0] ? given : BuildPackageKeys,
                           command.key[0] ? "the key given" : "this kvupdate")
               ? EXIT_DONE
               : EXIT_PACKAGE;
}

// -pack with switches: the package built, signed with -sign's key; reported line by line. A
// key that cannot be read or is of the wrong kind stops the run before anything is written.
int Pack(const COMMANDLINE& command)
{
    // Zeroed so that the release below always gets a defined signer, including when -sign is
    // absent and nothing was loaded.
    PLATSIGNER signer;
    memset(&signer, 0, sizeof signer);
    if (command.sign[0]) {
        switch (PlatLoadSigner(command.sign, &signer)) {
        case PLAT_KEY_DONE:
            break;
        case PLAT_KEY_UNSUPPORTED:
            Report("this kvupdate cannot sign: sign with the Linux kvupdate, or with openssl as README.md shows");
            return EXIT_COMMAND_LINE;
        case PLAT_KEY_UNREADABLE:
            Report("the key %s cannot be read: nothing was packed", command.sign);
            return EXIT_PACKAGE;
        default:
            Report("the key %s is not a PEM private key on the curve P-256: nothing was packed", command.sign);
            return EXIT_PACKAGE;
        }
    }
    // A null signer asks for an unsigned package.
    const bool packed = PackFiles(FileTable, command.sign[0] ? &signer : nullptr, UPDATE_VERSION);
    unsigned char fingerprint[DIGEST_SIZE];
    char shown[2 * DIGEST_SIZE + 1] = "";
    // If the fingerprint cannot be computed, shown stays empty and the report line names no key.
    if (command.sign[0] && KeyFingerprint(signer.publicKey, fingerprint)) FingerprintText(fingerprint, shown);
    // Released before the packed check, so that both outcomes let the key go.
    PlatReleaseSigner(&signer);
    if (!packed) {
        Report("update.dat could not be built: an existing one was left as it was");
        return EXIT_PACKAGE;
    }
    if (command.sign[0])
        Report("update.dat built, signed by %s for \"%s\"", shown, UPDATE_VERSION);
    else
        Report("update.dat built, not signed");
    return EXIT_DONE;
}

// -keygen: a new key pair, its fingerprint reported.
int KeyGen(const COMMANDLINE& command)
{
    // ReadCommandLine lets -keygen take at most COMMAND_TEXT_SIZE - 5 characters, so 255 + ".pub"
    // (4) + the zero = 260 fits in these 264 bytes.
    char publicPath[COMMAND_TEXT_SIZE + 4];
    JoinText(publicPath, sizeof publicPath, command.keygen, ".pub");  // room kept by the reader
    PLATPUBLICKEY key;
    // key is read only in the done case, where the pair was made.
    switch (PlatMakeKeyPair(command.keygen, publicPath, &key)) {
    case PLAT_KEY_DONE: {
        unsigned char fingerprint[DIGEST_SIZE];
        char shown[2 * DIGEST_SIZE + 1] = "";
        if (KeyFingerprint(key, fingerprint)) FingerprintText(fingerprint, shown);
        Report("private key written to %s (keep it to yourself), public key to %s", command.keygen, publicPath);
        Report("fingerprint %s", shown);
        return EXIT_DONE;
    }
    case PLAT_KEY_UNSUPPORTED:
        Report("this kvupdate cannot make keys: use the Linux kvupdate, or openssl as README.md shows");
        return EXIT_COMMAND_LINE;
    // An existing file at either path stops the run with status 5 before anything is written.
    case PLAT_KEY_EXISTS:
        Report("%s or %s is there already: nothing was written", command.keygen, publicPath);
        return EXIT_PACKAGE;
    default:
        Report("the key could not be made or written: nothing was left");
        return EXIT_PACKAGE;
    }
}

// The report's last lines after a run was stopped: it was put back, or what is left where.
void ReportUndone(UPDATECODE undone, const UPDATE& update)
{
    // undone is AbandonUpdate's result. After a failed finish, it is instead the code chosen by
    // SilentUpdate: UPDATE_NOT_RESTORED or UPDATE_DONE.
    if (undone == UPDATE_DONE) {
        Report("the installation was restored");
        return;
    }
    Report("the installation could not be restored: files of the update and the installed files kept beside "
           "them as <file>%s are left in %s, listed in the journal %s; the next start of kvupdate puts them back",
           BACKUP_SUFFIX, update.location, UpdateJournal(&update));
}

// A journal that was refused: which, where, and what an administrator does about it.
int Refused(const UPDATE& update)
{
    const JOURNALREFUSAL& refusal = update.refusal;
    if (!refusal.journal[0]) {
        Report("refused before anything was touched: %s", refusal.text);
        Report("an administrator makes the registry store writable by administrators only to go on");
    } else if (refusal.line == 0) {
        Report("refused before anything was touched: the journal %s cannot be settled: %s", refusal.journal,
               refusal.text);
        Report("nothing was changed; an administrator who has looked at it removes %s to go on", refusal.journal);
    } else {
        Report("refused before anything was touched: the journal %s is not one this program wrote (line %d: \"%s\")",
               refusal.journal, static_cast<int>(refusal.line), refusal.text);
        Report("nothing was changed; an administrator who has looked at it removes %s to go on", refusal.journal);
    }
    // Every refusal exits with 9, even though nothing was changed.
    return EXIT_WRITE_FAILED;
}

int SilentUpdate(const COMMANDLINE& command, UPDATE& update)
{
    // Without -lang, the index is 0, the first of the command line's codes (ENG).
    const int32_t language = command.language >= 0 ? command.language : 0;
    // The lock is taken before the search and the journal settling in FindGame. It is held until
    // Silent calls CloseUpdate, on every return path.
    if (LockUpdate(&update) == UPDATE_BUSY) {
        Report("another update is running: nothing was changed");
        return EXIT_BUSY;
    }
    GAMEFOUND found;
    UPDATECODE code = FindGame(&update, command.location, &found);
    if (code == UPDATE_REFUSED) return Refused(update);
    // UPDATE_NOT_FOUND is let through so that the warning about unsettled leftovers is still
    // reported before the not-found line.
    if (code != UPDATE_DONE && code != UPDATE_NOT_FOUND) return Failed(code, "refused before anything was touched");
    // A run cut short by a crash was settled first.
    if (found.unsettled) Report("warning: an earlier update's leftovers could not all be settled");
    if (code != UPDATE_DONE) {
        Report("the game was not found%s%s", command.location[0] ? " in " : " (registry record or kv9900.exe missing)",
               command.location);
        return EXIT_NOT_FOUND;
    }
    Report("installation found: %s, installed version \"%s\"", found.location, found.installedVersion);

    // The record names the installation it describes: another folder leaves it alone.
    code = StartUpdate(&update, found.location, found.installedVersion, language, found.recorded != 0, FileTable);
    // StartUpdate's failures come before any file is written, so no undo is needed here.
    if (code != UPDATE_DONE) return Failed(code, "refused before anything was touched");
    // Each pass runs one step. UpdateEntry is read before StepUpdate, so entry names the file this
    // step handles. A negative entry is a preparation step, whose failures all leave the
    // installation untouched.
    while (code == UPDATE_DONE && !UpdateStepsDone(&update)) {
        const int entry = UpdateEntry(&update);
        code = StepUpdate(&update);
        if (entry < 0) {
            if (code == UPDATE_REFUSED) return Refused(update);
            // A nonzero signature result means the package was refused for its signature. The
            // fingerprint is formatted from update.signer for the report line.
            if (update.signature) {
                char fingerprint[2 * DIGEST_SIZE + 1];
                FingerprintText(update.signer, fingerprint);
                if (update.signature == SIGNATURE_NONE)
                    Report("refused before anything was touched: update.dat is not signed, and this kvupdate takes "
                           "only packages signed by its keys");
                else if (update.signature == SIGNATURE_OTHER_KEY)
                    Report("refused before anything was touched: update.dat is signed by %s, a key this kvupdate "
                           "does not take",
                           fingerprint);
                else
                    Report("refused before anything was touched: the signature of update.dat by %s does not hold "
                           "for these bytes and \"%s\"",
                           fingerprint, UPDATE_VERSION);
                return EXIT_PACKAGE;
            }
            // A non-empty linkFound names the path through which the update would have had to
            // reach a file.
            if (update.linkFound[0]) {
                Report("refused before anything was touched: %s is a link or has another name elsewhere, and the "
                       "update reaches nothing through one",
                       update.linkFound);
                return EXIT_WRITE_FAILED;
            }
            // Any other failure of a preparation step also ends the run before any file is
            // touched.
            if (code != UPDATE_DONE) return Failed(code, "refused before anything was touched");
        } else {
            char shown[SETTING_SIZE];
            Shown(FileTable[entry], shown, sizeof shown);
            // Resetting code to UPDATE_DONE keeps the loop running. One file skipped does not stop
            // the update. For example, entry 4 gives "(5 of 18)" when FILE_COUNT is 18.
            if (code == UPDATE_SKIPPED) {
                Report("skipped %s (%d of %d): it could not be written", shown, entry + 1, FILE_COUNT);
                code = UPDATE_DONE;
            } else if (code == UPDATE_DONE) {
                Report("replaced %s (%d of %d)", shown, entry + 1, FILE_COUNT);
            } else {
                char what[SETTING_SIZE + 32];
                snprintf(what, sizeof what, "failed to replace %s", shown);
                // The failure's own status is kept only if AbandonUpdate restored the
                // installation. Otherwise the run exits with 9.
                const int status = Failed(code, what);
                const UPDATECODE undone = AbandonUpdate(&update);
                ReportUndone(undone, update);
                return undone == UPDATE_DONE ? status : EXIT_WRITE_FAILED;
            }
        }
        // Interrupts are checked only between steps, so a step that is under way finishes before
        // the run is abandoned.
        if (PlatInterrupted()) {
            Report("interrupted");
            const UPDATECODE undone = AbandonUpdate(&update);
            ReportUndone(undone, update);
            return undone == UPDATE_DONE ? EXIT_INTERRUPTED : EXIT_WRITE_FAILED;
        }
    }
    // Records the new version. A failure here comes after all files were replaced.
    code = FinishUpdate(&update);
    if (code != UPDATE_DONE) {
        const int status = Failed(code, "the new version could not be recorded");
        // Only UPDATE_NOT_RESTORED is reported as leftovers in place. Any other failure of
        // finishing is reported as a restored installation.
        ReportUndone(code == UPDATE_NOT_RESTORED ? code : UPDATE_DONE, update);
        return status;
    }
    // found.recorded was passed to StartUpdate, so this line matches whether the record was
    // written.
    if (found.recorded)
        Report("version recorded: \"%s\"", UPDATE_VERSION);
    else
        Report("the record was left alone: %s is not the installation it names", found.location);
    Report("update completed");
    return EXIT_DONE;
}

// Each wait for a file another program holds for a moment is a line of the report.
void ReportBusyWait(const char* folder, const char* name, int wait)
{
    char path[LINK_TEXT_SIZE];
    JoinText(path, sizeof path, folder, name);
    // wait counts the current wait, and BUSY_WAITS is cast so that it matches %d.
    Report("%s is in use by another program: waiting a second (%d of %d)", path, wait, static_cast<int>(BUSY_WAITS));
}

int Silent(const COMMANDLINE& command)
{
    // Started before any step, so that PlatInterrupted in SilentUpdate's loop can see an
    // interrupt.
    PlatWatchInterrupts();
    UPDATE update;
    // Zeroed so that CloseUpdate works on a defined record, whatever point SilentUpdate returned
    // from.
    memset(&update, 0, sizeof update);
    // The notice is set only around the silent run and cleared after it, so the report callback
    // does not outlive the run.
    SetBusyNotice(ReportBusyWait);
    const int status = SilentUpdate(command, update);
    // Whatever stopped the run has undone it already; the lock goes with the run.
    CloseUpdate(&update);
    SetBusyNotice(nullptr);
    return status;
}

}  // namespace

int RunCommand(const COMMANDLINE& command, bool understood)
{
    // -help is honoured only on an understood command line. With an error, the error is reported
    // instead.
    if (command.help && understood) {
        // With no console to report to, the usage goes to an information box instead.
        if (!PlatReportAvailable()) {
            PlatMessageBox("kvupdate", CommandUsage, PLAT_BOX_INFORMATION);
            return EXIT_DONE;
        }
        char line[256];
        // Copies the usage one line at a time. For example, "a\nb\n" gives "a" then "b", and the
        // final '\n' leaves p on the terminating zero, ending the loop. A line longer than 255
        // characters would be cut by snprintf.
        for (const char* p = CommandUsage; *p;) {
            const char* end = strchr(p, '\n');
            const size_t length = end ? static_cast<size_t>(end - p) : strlen(p);
            snprintf(line, sizeof line, "%.*s", static_cast<int>(length), p);
            PlatReportLine(line);
            p += length + (end ? 1 : 0);
        }
        return EXIT_DONE;
    }
    if (!understood) {
        // Opened with no log and not as the elevated copy, since the command line's fields cannot
        // be relied on.
        ReportBegin(nullptr, false);
        Report("command line not understood: %s", command.error);
        ReportEnd();
        return EXIT_COMMAND_LINE;
    }
    // The elevated copy's lines go back to the process that started it.
    if (!ReportBegin(command.log, command.elevatedCopy)) {
        Report("the log file %s cannot be written", command.log);
        ReportEnd();
        return EXIT_COMMAND_LINE;
    }
    int status = EXIT_DONE;
    // ReadCommandLine refuses combined modes, so at most one of these branches applies. The order
    // only decides which is tested first.
    if (command.verify) {
        status = Verify(command);
    } else if (command.pack) {
        status = Pack(command);
    } else if (command.keygen[0]) {
        status = KeyGen(command);
    } else if (command.silent && !command.elevatedCopy && PlatUpdatesLocked()) {
        Report("another update is running: nothing was changed");
        status = EXIT_BUSY;
    } else if (command.silent && !command.elevatedCopy && !PlatIsElevated()) {
        // The game's files and its record need administrator rights, as the wizard does.
        int copyStatus = 0;
        // The copy's exit status becomes this run's. Its report lines are passed back through
        // ReportPassOn.
        switch (PlatRelaunchElevated(g_shell.commandLine, &copyStatus, ReportPassOn, nullptr)) {
        case PLAT_RELAUNCH_DONE:
            status = copyStatus;
            break;
        case PLAT_RELAUNCH_DECLINED:
            Report("administrator rights were declined: nothing was changed");
            status = EXIT_RIGHTS_DECLINED;
            break;
        case PLAT_RELAUNCH_FAILED:
            Report("kvupdate could not be started with administrator rights: nothing was changed");
            status = EXIT_RIGHTS_DECLINED;
            break;
        case PLAT_RELAUNCH_FOLDER:
            Report("the current folder cannot be reached with administrator rights (a drive letter made with "
                   "SUBST, or one mapped for this user alone): nothing was changed; start kvupdate from the "
                   "folder the drive letter stands for");
            // Every way the relaunch can fail gives EXIT_RIGHTS_DECLINED (3).
            status = EXIT_RIGHTS_DECLINED;
            break;
        }
    } else if (command.silent) {
        // Reached only by the elevated copy or by a run that already has administrator rights.
        status = Silent(command);
    }
    ReportEnd();
    return status;
}
