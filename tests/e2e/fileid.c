/* fileid.exe FILE - prints FILE's identity as the program's hand-back marker spells it: the
 * volume serial number in 8 and the file index in 16 lower-case hexadecimal digits, joined by
 * '-'. The relaunch tests build a marker that names a real file by it.
 *
 * Exit status: 0 when printed; 1 when FILE cannot be opened or read; 2 on a usage error.
 * Built by the test scripts with mingw-w64:
 *   x86_64-w64-mingw32-gcc -O1 -municode -o fileid.exe fileid.c
 */
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
    HANDLE file;
    BY_HANDLE_FILE_INFORMATION info;
    if (argc != 2) {
        fprintf(stderr, "usage: fileid.exe FILE\n");
        return 2;
    }
    file = CreateFileW(argv[1], FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, NULL,
                       OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file, &info)) {
        fprintf(stderr, "fileid: cannot read %ls (error %lu)\n", argv[1], GetLastError());
        return 1;
    }
    printf("%08lx-%08lx%08lx\n", (unsigned long)info.dwVolumeSerialNumber, (unsigned long)info.nFileIndexHigh,
           (unsigned long)info.nFileIndexLow);
    CloseHandle(file);
    return 0;
}
