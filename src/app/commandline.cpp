#include "app/commandline.h"
#include "platform/platform.h"

#include <cstdio>
#include <cstring>

const char* const CommandUsage =
    "Usage: kvupdate [-silent [-lang=CODE] [-location=PATH] [-log=FILE]] | -verify [-key=FILE] [-log=FILE]\n"
    "                | -pack [-sign=FILE] | -keygen=FILE | -help\n"
    "  (no switch)       the update wizard\n"
    "  -silent           update the game without a window: all or nothing, reported line by line\n"
    "  -lang=CODE        language of the update: ENG, ESP, FRA, ITA, NOR, POR or SVE (default ENG)\n"
    "  -location=PATH    update the game in PATH instead of the folder in the registry\n"
    "  -log=FILE         also append the report, each line with its time, to FILE\n"
    "  -verify           check update.dat in the current folder and its signature; install nothing\n"
    "  -key=FILE         with -verify: check the signature against this public key (PEM)\n"
    "  -pack             build update.dat from the eighteen files in the current folder\n"
    "  -sign=FILE        with -pack: sign the package with this private key (PEM)\n"
    "  -keygen=FILE      make a new signing key: FILE (private) and FILE.pub (public)\n"
    "  -help, -?         this text\n"
    "Exit status: 0 done (or the package is whole), 1 game not found, 2 command line not understood,\n"
    "3 administrator rights declined, 4 interrupted, 5 update.dat missing, damaged or not signed by\n"
    "a key this program takes (or packing, signing or making a key failed), 9 a file could not be\n"
    "written, 10 the installed version cannot take this update.\n";

namespace {

// The language codes, in the catalogue's language order.
const char* const LanguageCodes[] = {"ENG", "ESP", "FRA", "ITA", "NOR", "POR", "SVE"};

bool Space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The value of "-name=VALUE" when argument is that switch; null otherwise.
const char* Value(const char* argument, const char* name)
{
    const size_t length = strlen(name);
    if (strncmp(argument, name, length) != 0 || argument[length] != '=') return nullptr;
    return argument + length + 1;
}

// Whether the argument is the copy's marker: PLAT_ELEVATED_SWITCH, alone or with "=FILE".
bool ElevatedMarker(const char* argument)
{
    const size_t length = strlen(PLAT_ELEVATED_SWITCH);
    return strncmp(argument, PLAT_ELEVATED_SWITCH, length) == 0 && (argument[length] == '\0' || argument[length] == '=');
}

bool Fail(COMMANDLINE* command, const char* format, const char* argument)
{
    snprintf(command->error, sizeof command->error, format, argument);
    return false;
}

// Copies a switch's value into a field; an empty value, or one that does not fit, is refused.
bool Take(COMMANDLINE* command, char* field, size_t capacity, const char* value, const char* argument)
{
    const size_t length = strlen(value);
    if (length == 0) return Fail(command, "the switch %s needs a value", argument);
    if (length >= capacity) return Fail(command, "the value of %.40s... is too long", argument);
    memcpy(field, value, length + 1);
    return true;
}

}  // namespace

int SplitCommandLine(const char* text, char* storage, size_t capacity, const char** argv, int maxArguments)
{
    if (!storage || !argv || capacity == 0) return -1;
    int count = 0;
    size_t used = 0;
    const char* p = text ? text : "";
    for (;;) {
        while (Space(*p)) ++p;
        if (!*p) break;
        if (count >= maxArguments) return -1;
        argv[count++] = storage + used;
        bool quoted = false;
        while (*p && (quoted || !Space(*p))) {
            size_t backslashes = 0;
            while (*p == '\\') {
                ++backslashes;
                ++p;
            }
            if (*p == '"') {
                // 2n backslashes: n of them, and the quote groups; 2n+1: n and a literal quote.
                for (size_t i = 0; i < backslashes / 2; ++i) {
                    if (used + 1 >= capacity) return -1;
                    storage[used++] = '\\';
                }
                if (backslashes % 2) {
                    if (used + 1 >= capacity) return -1;
                    storage[used++] = '"';
                } else if (quoted && p[1] == '"') {
                    // A doubled quote inside quotes is a literal quote.
                    if (used + 1 >= capacity) return -1;
                    storage[used++] = '"';
                    ++p;
                } else {
                    quoted = !quoted;
                }
                ++p;
                continue;
            }
            for (size_t i = 0; i < backslashes; ++i) {
                if (used + 1 >= capacity) return -1;
                storage[used++] = '\\';
            }
            if (!*p || (!quoted && Space(*p))) break;
            if (used + 1 >= capacity) return -1;
            storage[used++] = *p++;
        }
        if (used >= capacity) return -1;
        storage[used++] = '\0';
    }
    return count;
}

bool ReadCommandLine(const char* text, int argc, const char* const* argv, COMMANDLINE* command, const uint8_t* unheld)
{
    if (!command) return false;
    memset(command, 0, sizeof *command);
    command->language = -1;
    if (argc < 0 || (argc > 0 && !argv)) {
        command->switches = 1;  // refused as a whole, whatever it holds
        return Fail(command, "%s", "the command line could not be read");
    }
    static const char* const Switches[] = {"-silent", "-verify", "-help", "-?"};
    static const char* const Valued[] = {"-lang", "-location", "-log", "-sign", "-key", "-keygen"};

    // First: is any switch of the makers' and administrators' there at all?
    for (int i = 0; i < argc; ++i) {
        for (const char* name : Switches) command->switches |= strcmp(argv[i], name) == 0;
        for (const char* name : Valued) command->switches |= Value(argv[i], name) != nullptr || strcmp(argv[i], name) == 0;
    }
    // The copy started for administrator rights carries its marker as its first argument, and
    // only there.
    command->elevatedCopy = argc > 0 && ElevatedMarker(argv[0]);
    if (!command->switches) {
        // The wizard's own rule: "-pack" anywhere in the text. A packing run never starts the
        // copy with administrator rights, so the copy's text (which names a file of the
        // user's, perhaps in a folder called "x-pack") is not read for it.
        command->pack = !command->elevatedCopy && text && strstr(text, "-pack") != nullptr;
        return true;
    }

    for (int i = 0; i < argc; ++i) {
        const char* a = argv[i];
        const char* value = nullptr;
        if (i == 0 && command->elevatedCopy) continue;  // the marker, read above
        if (unheld && unheld[i]) {
            // A switch whose text the platform could not give is refused, never read in part;
            // any other word is ignored.
            if (a[0] != '-') continue;
            return Fail(command,
                        "the argument %s... holds characters kvupdate cannot read on this system (give a path "
                        "without them)",
                        a);
        }
        if (strcmp(a, "-silent") == 0) {
            command->silent = 1;
        } else if (strcmp(a, "-verify") == 0) {
            command->verify = 1;
        } else if (strcmp(a, "-help") == 0 || strcmp(a, "-?") == 0) {
            command->help = 1;
        } else if (strcmp(a, "-pack") == 0) {
            command->pack = 1;
        } else if ((value = Value(a, "-lang")) != nullptr) {
            command->language = -1;
            for (int l = 0; l < 7; ++l)
                if (strcmp(value, LanguageCodes[l]) == 0) command->language = l;
            if (command->language < 0)
                return Fail(command, "unknown language in %s (ENG, ESP, FRA, ITA, NOR, POR or SVE)", a);
        } else if ((value = Value(a, "-location")) != nullptr) {
            if (!Take(command, command->location, sizeof command->location, value, a)) return false;
        } else if ((value = Value(a, "-log")) != nullptr) {
            if (!Take(command, command->log, sizeof command->log, value, a)) return false;
        } else if ((value = Value(a, "-sign")) != nullptr) {
            if (!Take(command, command->sign, sizeof command->sign, value, a)) return false;
        } else if ((value = Value(a, "-key")) != nullptr) {
            if (!Take(command, command->key, sizeof command->key, value, a)) return false;
        } else if ((value = Value(a, "-keygen")) != nullptr) {
            // Room for the public key's name beside it.
            if (!Take(command, command->keygen, sizeof command->keygen - 4, value, a)) return false;
        } else if (strcmp(a, "-lang") == 0 || strcmp(a, "-location") == 0 || strcmp(a, "-log") == 0 ||
                   strcmp(a, "-sign") == 0 || strcmp(a, "-key") == 0 || strcmp(a, "-keygen") == 0) {
            return Fail(command, "the switch %s needs a value (as in -lang=FRA)", a);
        } else if (a[0] == '-') {
            return Fail(command, "unknown switch %s (-help lists them)", a);
        }
        // Any other word is ignored, as the wizard always has.
    }
    if (command->help) return true;
    const int modes = command->silent + command->verify + command->pack + (command->keygen[0] ? 1 : 0);
    if (modes > 1) return Fail(command, "%s", "-silent, -verify, -pack and -keygen cannot be combined");
    if (command->sign[0] && !command->pack) return Fail(command, "%s", "-sign goes with -pack");
    if (command->key[0] && !command->verify) return Fail(command, "%s", "-key goes with -verify");
    if ((command->language >= 0 || command->location[0]) && !command->silent)
        return Fail(command, "%s", "-lang and -location go with -silent");
    if (command->log[0] && !command->silent && !command->verify)
        return Fail(command, "%s", "-log goes with -silent or -verify");
    return true;
}
