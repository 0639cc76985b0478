/* holdfile.exe FILE READY RELEASE - keeps FILE open the way a running game keeps its files.
 *
 * The end-to-end tests run it under Wine beside the program under test. It opens FILE for
 * reading and shares it with nobody (share mode 0), so that any other program's open for
 * writing or deleting, and any move over it, fails with a sharing violation. Once FILE is
 * held it creates the file READY, so the test knows when to go on; it keeps FILE open until
 * the file RELEASE exists (checked ten times a second) or until it is killed.
 *
 * Exit status: 0 after FILE was held and let go; 1 when FILE cannot be opened or READY cannot
 * be made; 2 on a usage error. Built by the test scripts with mingw-w64:
 *   x86_64-w64-mingw32-gcc -O1 -municode -o holdfile.exe holdfile.c
 */
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    HANDLE held;
    HANDLE ready;
    if (argc != 4) {
        fprintf(stderr, "usage: holdfile.exe FILE READY RELEASE\n");
        return 2;
    }
    held = CreateFileW(argv[1], GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (held == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "holdfile: cannot open %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    ready = CreateFileW(argv[2], GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "holdfile: cannot create %ls (error %lu)\n", argv[2], GetLastError());
        CloseHandle(held);
        return 1;
    }
    CloseHandle(ready);
    while (GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES) Sleep(100);
    CloseHandle(held);
    return 0;
}
