/* holdfile.exe [-after MARK] [-share] FILE READY RELEASE - keeps FILE open the way a running
 * game, or a virus scanner for a moment, keeps a file.
 *
 * The end-to-end tests run it under Wine beside the program under test. It opens FILE for
 * reading and shares it with nobody (share mode 0), so that any other program's open for
 * writing or deleting, and any move over it, fails with a sharing violation. Once FILE is
 * held it creates the file READY, so the test knows when to go on; it keeps FILE open until
 * the file RELEASE exists (checked ten times a second) or until it is killed.
 *
 * -after MARK: FILE is taken only once MARK exists (looked for every 10 ms), such as a file the
 *   program under test makes at a known point of its run. Wine can take a second or more to start
 *   a program; started beforehand, this one takes FILE within a few milliseconds of MARK. It
 *   prints "waiting for MARK" on standard output once it looks for MARK, so the test can start
 *   the other program then. If RELEASE appears first, it ends without having held anything.
 * -share: FILE is opened sharing reading and writing, not deleting, as a virus scanner opens a
 *   file another program is still writing: that program's writes go on, but moving FILE or
 *   deleting it fails with a sharing violation until it is let go.
 *
 * Exit status: 0 after FILE was held and let go; 1 when FILE cannot be opened or READY cannot
 * be made; 2 on a usage error; 3 when RELEASE appeared before MARK. Built by the test scripts
 * with mingw-w64:
 *   x86_64-w64-mingw32-gcc -O1 -municode -o holdfile.exe holdfile.c
 */
#include <stdio.h>
#include <wchar.h>
#include <windows.h>

static int exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

int wmain(int argc, wchar_t** argv) {
    const wchar_t* mark = NULL;
    DWORD share = 0;
    HANDLE held;
    HANDLE ready;
    int arg = 1;
    for (; arg < argc; ++arg) {
        if (wcscmp(argv[arg], L"-after") == 0 && arg + 1 < argc) {
            mark = argv[++arg];
        } else if (wcscmp(argv[arg], L"-share") == 0) {
            share = FILE_SHARE_READ | FILE_SHARE_WRITE;
        } else {
            break;
        }
    }
    if (argc - arg != 3) {
        fprintf(stderr, "usage: holdfile.exe [-after MARK] [-share] FILE READY RELEASE\n");
        return 2;
    }
    argv += arg;
    if (mark) {
        printf("waiting for %ls\n", mark);
        fflush(stdout);
        while (!exists(mark)) {
            if (exists(argv[2])) return 3;
            Sleep(10);
        }
    }
    held = CreateFileW(argv[0], GENERIC_READ, share, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "holdfile: cannot open %ls (error %lu)\n", argv[0], GetLastError());
        return 1;
    }
    ready = CreateFileW(argv[1], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "holdfile: cannot create %ls (error %lu)\n", argv[1], GetLastError());
        CloseHandle(held);
        return 1;
    }
    CloseHandle(ready);
    while (!exists(argv[2])) Sleep(100);
    CloseHandle(held);
    return 0;
}
