// The command line: split into arguments as Windows splits them, and read into the switches
// of makers and administrators.
//
//   -pack            build "update.dat" from the eighteen loose files (see below)
//   -silent          the update without a window or a box; the report on standard output
//   -verify          check "update.dat" without installing anything
//   -lang=CODE       the language of a silent run: ENG, ESP, FRA, ITA, NOR, POR or SVE
//   -location=PATH   a silent run's installation folder instead of the record's "Location"
//   -log=FILE        append every line of the report, each with its time, to FILE
//   -key=FILE        with -verify: the public key (PEM) to check the signature against
//   -sign=FILE       with -pack: the private key (PEM) to sign the package with
//   -keygen=FILE     a new signing key: FILE (private, PKCS#8 PEM) and FILE.pub (public)
//   -help, -?        the usage
//
// Without any of the switches from -silent on, "-pack" anywhere in the command line text,
// even inside a longer word, starts a packing run, and every other word is ignored. With
// one of them, every argument that starts with "-" must be a switch, and "-pack" counts only
// as a whole argument. The copy started for administrator rights carries a switch of its
// own (PLAT_ELEVATED_SWITCH), which is known too.
#ifndef KV_COMMANDLINE_H
#define KV_COMMANDLINE_H

#include "base/text.h"

#include <cstddef>
#include <cstdint>

enum { COMMAND_TEXT_SIZE = 260 };

struct COMMANDLINE {
    uint8_t pack;
    uint8_t silent;
    uint8_t verify;
    uint8_t help;
    uint8_t elevatedCopy;      // the copy started for administrator rights
    uint8_t switches;          // a switch of the makers' and administrators' was given
    int32_t language;          // -lang's language index; -1 when not given
    char location[TEXT_SIZE];          // -location's folder, as the record holds one; empty when not given
    char log[COMMAND_TEXT_SIZE];       // -log's file; empty when not given
    char sign[COMMAND_TEXT_SIZE];      // -sign's private key file; empty when not given
    char key[COMMAND_TEXT_SIZE];       // -key's public key file; empty when not given
    char keygen[COMMAND_TEXT_SIZE];    // -keygen's private key file; empty when not given
    char error[COMMAND_TEXT_SIZE];     // why the command line cannot be understood; empty when it can
};

// Splits text into arguments by the rules Windows programs follow: white space separates,
// double quotes group, 2n backslashes before a quote give n and the quote groups, 2n+1 give n
// and a literal quote, other backslashes are literal. The arguments are written one after
// another, each with its terminating zero, into storage; argv receives pointers to them.
// Returns the number of arguments, or -1 when storage or argv is too small.
int SplitCommandLine(const char* text, char* storage, size_t capacity, const char** argv, int maxArguments);

// Reads the arguments (after the program's name) and the command line's text into command.
// False, with command->error saying why, when they cannot be understood. unheld, when not
// null, marks the arguments the platform could not give whole (see RunProgramWithArguments):
// such an argument is refused when it is a switch, and ignored as any other word otherwise.
bool ReadCommandLine(const char* text, int argc, const char* const* argv, COMMANDLINE* command,
                     const uint8_t* unheld = nullptr);

// The usage, one line after another, each ending with '\n'.
extern const char* const CommandUsage;

#endif
