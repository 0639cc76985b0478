/* rawstart.exe LINEFILE - starts a program with exactly the command line held in LINEFILE,
 * waits for it and exits with its exit status.
 *
 * The end-to-end tests run it under Wine. The Wine loader builds a Windows program's command
 * line from its Unix arguments, quoting each one its own way, so a line such as
 * kvupdate.exe "C:\Games\" (which a player types and Windows splits into C:\Games") cannot be
 * given through it. This program hands CreateProcessW the line as it is, byte for byte: the
 * file holds it in UTF-8, without a byte-order mark and without a line end, the program's
 * name first. The program started gets this process's standard handles.
 *
 * Exit status: the started program's; 2 on a usage error; 255 when LINEFILE cannot be read or
 * the program cannot be started (the reason on stderr). Built by the test scripts with
 * mingw-w64:
 *   x86_64-w64-mingw32-gcc -O1 -municode -o rawstart.exe rawstart.c
 */
#include <stdio.h>
#include <windows.h>

/* CreateProcessW takes at most 32767 characters with the terminating zero. */
#define LINE_CHARS 32768

/* Makes a standard handle inheritable, so that the started program can be given it. */
static HANDLE Inheritable(DWORD which) {
    HANDLE handle = GetStdHandle(which);
    if (handle != NULL && handle != INVALID_HANDLE_VALUE)
        SetHandleInformation(handle, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    return handle;
}

int wmain(int argc, wchar_t** argv) {
    static char bytes[LINE_CHARS * 4];
    static wchar_t line[LINE_CHARS];
    HANDLE file;
    DWORD size = 0;
    DWORD status = 0;
    int chars;
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    if (argc != 2) {
        fprintf(stderr, "usage: rawstart.exe LINEFILE\n");
        return 2;
    }
    file = CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "rawstart: cannot open %ls (error %lu)\n", argv[1], GetLastError());
        return 255;
    }
    if (!ReadFile(file, bytes, sizeof bytes, &size, NULL) || size == 0 || size == sizeof bytes) {
        fprintf(stderr, "rawstart: %ls is unreadable, empty or too long\n", argv[1]);
        CloseHandle(file);
        return 255;
    }
    CloseHandle(file);
    chars = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, (int)size, line, LINE_CHARS - 1);
    if (chars <= 0) {
        fprintf(stderr, "rawstart: %ls is not UTF-8 or longer than a command line (error %lu)\n", argv[1],
                GetLastError());
        return 255;
    }
    line[chars] = L'\0';

    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = Inheritable(STD_INPUT_HANDLE);
    startup.hStdOutput = Inheritable(STD_OUTPUT_HANDLE);
    startup.hStdError = Inheritable(STD_ERROR_HANDLE);
    /* No application name: the system finds the program from the line's first word, as it
       does for a line typed at a prompt or written in a shortcut. */
    if (!CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "rawstart: cannot start %ls (error %lu)\n", line, GetLastError());
        return 255;
    }
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    if (!GetExitCodeProcess(process.hProcess, &status)) status = 255;
    CloseHandle(process.hProcess);
    return (int)status;
}
