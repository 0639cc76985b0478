// argvcheck.exe ARGUMENT... - builds the line the relaunch gives its copy from a marker and the
// ARGUMENTs, exactly as the program builds it (platform/arguments.h), splits it back with
// Windows' own CommandLineToArgvW, and prints "same" when the marker and every argument come
// back as they were, else each difference.
//
// Exit status: 0 same; 1 a difference; 2 the line could not be built. Built by the test
// scripts with mingw-w64:
//   x86_64-w64-mingw32-g++ -O1 -municode -I src -o argvcheck.exe argvcheck.cpp
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "platform/arguments.h"

int wmain(int argc, wchar_t** argv)
{
    static wchar_t line[65536];
    size_t used = 0;
    line[0] = L'\0';
    // A program name as the system writes one, then what the relaunch passes as parameters.
    const wchar_t* program = L"\"C:\\Program Files\\kvupdate\\kvupdate.exe\"";
    wcscpy(line, program);
    used = wcslen(line);
    const wchar_t* marker = L"-kvelevated=0000abcd-00000000000012ab:C:\\Users\\A B\\Temp\\kvupdate-1\\report.txt";
    bool built = AppendArgument(line, 65536, &used, marker);
    for (int i = 1; built && i < argc; ++i) built = AppendArgument(line, 65536, &used, argv[i]);
    if (!built) {
        fprintf(stderr, "argvcheck: the line does not fit\n");
        return 2;
    }
    int count = 0;
    wchar_t** back = CommandLineToArgvW(line, &count);
    if (!back) return 2;
    int differences = 0;
    if (count != argc + 1) {
        printf("%d arguments came back for %d\n", count - 2, argc - 1);
        ++differences;
    } else {
        if (wcscmp(back[1], marker) != 0) {
            printf("the marker came back as [%ls]\n", back[1]);
            ++differences;
        }
        for (int i = 1; i < argc; ++i)
            if (wcscmp(back[i + 1], argv[i]) != 0) {
                printf("argument %d [%ls] came back as [%ls]\n", i, argv[i], back[i + 1]);
                ++differences;
            }
    }
    LocalFree(back);
    if (differences == 0) printf("same\n");
    return differences ? 1 : 0;
}
