/* sendsession.exe [-after MARK] [-pid PID] [-timeout SECONDS] [-hold READY RELEASE] CLASS MESSAGE...
 *   - sends a top-level window the messages Windows sends it when the session ends.
 *
 * The end-to-end tests run it under Wine beside the program under test, whose window would get
 * these messages from a logoff or shutdown; Wine itself sends them only from its own shutdown.
 * It finds the one top-level window (shown or hidden) whose class is CLASS, and of the process
 * PID (a Windows process id) when one is given, looking again every 10 ms for up to the
 * timeout. It prints the window and its process, then sends each MESSAGE in turn with
 * SendMessageTimeoutW (no SMTO_ABORTIFHUNG: a program busy with a long step answers late, not
 * never) and prints what came back, one line each:
 *   query    WM_QUERYENDSESSION (lParam 0: a shutdown)    "query: answered N"
 *   end      WM_ENDSESSION with wParam TRUE: it ends      "end: answered N"
 *   cancel   WM_ENDSESSION with wParam FALSE: it goes on  "cancel: answered N"
 * or "<message>: no answer (error E)" when the call failed or timed out, as it does when the
 * window's thread never returns or its process ended first; the remaining messages are then
 * not sent.
 *
 * -after MARK: the window is looked for only once the file MARK exists (looked for every
 *   10 ms), such as a file the program makes when its run is at work. It prints "waiting for
 *   MARK" once it looks, so the test knows when to go on: Wine takes a second or more to start
 *   a program, and started beforehand this one acts within milliseconds of MARK.
 * -timeout SECONDS: how long to wait for MARK, to look for the window, for each answer and, with
 *   -hold, for RELEASE (default 120).
 * -hold READY RELEASE: the window's thread is stopped the moment its window procedure has
 *   returned from WM_ENDSESSION with wParam TRUE, and the rest of its process a moment later;
 *   then the file READY is made, and the process goes on once the file RELEASE exists. A test
 *   then sees what the program had done by its answer, as Windows may end the process the
 *   moment the answer is in. A WH_CALLWNDPROCRET hook on the window's thread stops that thread
 *   right after the window procedure (the answer may reach this program meanwhile: Wine sends
 *   it back to another process before the hook is called) and tells this program, which
 *   suspends the whole process (NtSuspendProcess) before it makes READY. The hook's procedure
 *   is in sendsession.dll (this file built as a DLL with -DSENDSESSION_HOOK), which must lie
 *   beside sendsession.exe and be built for the same machine as the program under test: the
 *   system loads it into that program.
 *
 * Exit status: 0 when every message was answered; 1 when one was not; 2 on a usage error; 3
 * when MARK did not appear, or no such window was found, or more than one without -pid; 4 when
 * -hold could not be set up or could not stop the process (READY is then not made). Built by
 * the test scripts with mingw-w64 for the machine of the program under test:
 *   x86_64-w64-mingw32-gcc -O1 -municode -o sendsession.exe sendsession.c
 *   x86_64-w64-mingw32-gcc -O1 -shared -Wl,--kill-at -DSENDSESSION_HOOK -o sendsession.dll sendsession.c
 * (i686-w64-mingw32-gcc for a 32-bit program; --kill-at exports its hook procedure by its
 * plain name there too).
 */
#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

/* What -hold shares with the hook procedure in the other process: the window whose
 * WM_ENDSESSION(TRUE) is held, in a named block of memory; the event the hook sets once the
 * window procedure has returned from it; the event this program sets to let the hook go. */
static const wchar_t HoldName[] = L"Local\\sendsession-hold";
static const wchar_t ReturnedName[] = L"Local\\sendsession-returned";
static const wchar_t GoName[] = L"Local\\sendsession-go";
typedef struct HOLD {
    UINT64 window;
    DWORD timeout; /* in milliseconds */
} HOLD;

#ifdef SENDSESSION_HOOK

/* Called on the window's thread after each message sent to it has been handled. Only waits on
 * events while held: the other threads are suspended meanwhile, and one of them may hold a
 * lock that anything more would need. */
__declspec(dllexport) LRESULT CALLBACK SessionEndHook(int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT* sent = (const CWPRETSTRUCT*)lParam;
    if (code == HC_ACTION && sent && sent->message == WM_ENDSESSION && sent->wParam) {
        HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, HoldName);
        const HOLD* hold = mapping ? (const HOLD*)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(HOLD)) : NULL;
        if (hold && hold->window == (UINT64)(ULONG_PTR)sent->hwnd) {
            HANDLE returned = OpenEventW(EVENT_MODIFY_STATE, FALSE, ReturnedName);
            HANDLE go = OpenEventW(SYNCHRONIZE, FALSE, GoName);
            if (returned && go && SetEvent(returned)) WaitForSingleObject(go, hold->timeout);
            if (returned) CloseHandle(returned);
            if (go) CloseHandle(go);
        }
        if (hold) UnmapViewOfFile(hold);
        if (mapping) CloseHandle(mapping);
    }
    return CallNextHookEx(NULL, code, wParam, lParam);
}

#else

static const wchar_t* g_class;
static DWORD g_pid;
static HWND g_found;
static int g_count;

static int exists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

static BOOL CALLBACK FindWindowOfClass(HWND window, LPARAM unused) {
    wchar_t name[256];
    DWORD process = 0;
    (void)unused;
    if (GetClassNameW(window, name, 256) == 0 || wcscmp(name, g_class) != 0) return TRUE;
    GetWindowThreadProcessId(window, &process);
    if (g_pid != 0 && process != g_pid) return TRUE;
    g_found = window;
    ++g_count;
    return TRUE;
}

/* -hold: the process held, the files, the events and the thread that does the holding. */
static DWORD g_process;
static DWORD g_timeout;
static const wchar_t* g_ready;
static const wchar_t* g_release;
static HANDLE g_returned;
static HANDLE g_go;
static HANDLE g_holder;
static int g_holdFailed;

/* ntdll's calls that suspend and resume every thread of a process at once. */
typedef LONG(NTAPI* PROCESSCALL)(HANDLE);
static HANDLE g_processHandle;
static PROCESSCALL g_suspendProcess;
static PROCESSCALL g_resumeProcess;

/* Waits for the hook to say the window procedure has returned from WM_ENDSESSION(TRUE), stops
 * the process, makes READY, waits for RELEASE, lets the process and the hook go. */
static DWORD WINAPI Holder(void* unused) {
    DWORD start;
    HANDLE ready;
    (void)unused;
    if (WaitForSingleObject(g_returned, INFINITE) != WAIT_OBJECT_0) return 0;
    if (g_suspendProcess(g_processHandle) < 0) {
        g_holdFailed = 1;
        SetEvent(g_go);
        return 0;
    }
    ready = CreateFileW(g_ready, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (ready == INVALID_HANDLE_VALUE) {
        g_holdFailed = 1;
    } else {
        CloseHandle(ready);
        start = GetTickCount();
        while (!exists(g_release) && GetTickCount() - start <= g_timeout) Sleep(20);
    }
    g_resumeProcess(g_processHandle);
    SetEvent(g_go);
    return 0;
}

/* Sets up -hold for the window found: the shared block and the events (kept for this process's
 * life), the holding thread and the hook on the window's thread. False with the reason printed
 * when it cannot. */
static int SetUpHold(void) {
    wchar_t library[MAX_PATH];
    HANDLE mapping;
    HOLD* hold;
    HMODULE module;
    HOOKPROC proc;
    DWORD length = GetModuleFileNameW(NULL, library, MAX_PATH);
    if (length < 4 || length >= MAX_PATH) {
        printf("-hold: the program's path is too long\n");
        return 0;
    }
    wcscpy(library + length - 4, L".dll");
    mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, NULL, PAGE_READWRITE, 0, sizeof(HOLD), HoldName);
    hold = mapping ? (HOLD*)MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(HOLD)) : NULL;
    g_returned = CreateEventW(NULL, TRUE, FALSE, ReturnedName);
    g_go = CreateEventW(NULL, TRUE, FALSE, GoName);
    if (!hold || !g_returned || !g_go) {
        printf("-hold: cannot make the shared block and events (error %lu)\n", GetLastError());
        return 0;
    }
    hold->window = (UINT64)(ULONG_PTR)g_found;
    hold->timeout = g_timeout;
    g_processHandle = OpenProcess(PROCESS_SUSPEND_RESUME, FALSE, g_process);
    g_suspendProcess = (PROCESSCALL)(void (*)(void))GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtSuspendProcess");
    g_resumeProcess = (PROCESSCALL)(void (*)(void))GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtResumeProcess");
    if (!g_processHandle || !g_suspendProcess || !g_resumeProcess) {
        printf("-hold: cannot suspend process %lu (error %lu)\n", (unsigned long)g_process, GetLastError());
        return 0;
    }
    g_holder = CreateThread(NULL, 0, Holder, NULL, 0, NULL);
    module = LoadLibraryW(library);
    proc = module ? (HOOKPROC)(void (*)(void))GetProcAddress(module, "SessionEndHook") : NULL;
    if (!g_holder || !proc) {
        printf("-hold: cannot load the hook from %ls (error %lu)\n", library, GetLastError());
        return 0;
    }
    if (!SetWindowsHookExW(WH_CALLWNDPROCRET, proc, module, GetWindowThreadProcessId(g_found, NULL))) {
        printf("-hold: cannot hook the window's thread (error %lu)\n", GetLastError());
        return 0;
    }
    return 1;
}

static int Run(int argc, wchar_t** argv) {
    const wchar_t* mark = NULL;
    DWORD start;
    int arg = 1;
    g_timeout = 120;
    for (; arg < argc; ++arg) {
        if (wcscmp(argv[arg], L"-after") == 0 && arg + 1 < argc) {
            mark = argv[++arg];
        } else if (wcscmp(argv[arg], L"-pid") == 0 && arg + 1 < argc) {
            g_pid = (DWORD)wcstoul(argv[++arg], NULL, 0);
        } else if (wcscmp(argv[arg], L"-timeout") == 0 && arg + 1 < argc) {
            g_timeout = (DWORD)wcstoul(argv[++arg], NULL, 10);
        } else if (wcscmp(argv[arg], L"-hold") == 0 && arg + 2 < argc) {
            g_ready = argv[++arg];
            g_release = argv[++arg];
        } else {
            break;
        }
    }
    if (argc - arg < 2 || g_timeout == 0 || g_timeout > 3600) {
        fprintf(stderr, "usage: sendsession.exe [-after MARK] [-pid PID] [-timeout SECONDS] [-hold READY RELEASE] "
                        "CLASS query|end|cancel...\n");
        return 2;
    }
    g_timeout *= 1000;
    g_class = argv[arg++];
    for (int i = arg; i < argc; ++i) {
        if (wcscmp(argv[i], L"query") != 0 && wcscmp(argv[i], L"end") != 0 && wcscmp(argv[i], L"cancel") != 0) {
            fprintf(stderr, "sendsession: unknown message '%ls' (query, end or cancel)\n", argv[i]);
            return 2;
        }
    }
    if (mark) {
        printf("waiting for %ls\n", mark);
        fflush(stdout);
        start = GetTickCount();
        while (!exists(mark)) {
            if (GetTickCount() - start > g_timeout) {
                printf("no %ls within %lu s\n", mark, g_timeout / 1000);
                return 3;
            }
            Sleep(10);
        }
    }
    start = GetTickCount();
    for (;;) {
        g_found = NULL;
        g_count = 0;
        EnumWindows(FindWindowOfClass, 0);
        if (g_count == 1) break;
        if (g_count > 1) {
            printf("%d top-level windows of class %ls: name the process with -pid\n", g_count, g_class);
            return 3;
        }
        if (GetTickCount() - start > g_timeout) {
            printf("no top-level window of class %ls within %lu s\n", g_class, g_timeout / 1000);
            return 3;
        }
        Sleep(10);
    }
    GetWindowThreadProcessId(g_found, &g_process);
    printf("window %p of class %ls, process %lu\n", (void*)g_found, g_class, (unsigned long)g_process);
    fflush(stdout);
    if (g_ready && !SetUpHold()) return 4;

    for (; arg < argc; ++arg) {
        const int query = wcscmp(argv[arg], L"query") == 0;
        DWORD_PTR answer = 0;
        LRESULT sent;
        SetLastError(0);
        sent = SendMessageTimeoutW(g_found, query ? WM_QUERYENDSESSION : WM_ENDSESSION,
                                   query ? 0 : wcscmp(argv[arg], L"end") == 0, 0, SMTO_NORMAL, g_timeout, &answer);
        if (!sent) {
            printf("%ls: no answer (error %lu)\n", argv[arg], GetLastError());
            return 1;
        }
        printf("%ls: answered %lu\n", argv[arg], (unsigned long)answer);
        fflush(stdout);
        /* Wine answers a message from another process before the hook is called: the hold
           has not begun yet. */
        if (g_ready && !query && wcscmp(argv[arg], L"end") == 0 &&
            WaitForSingleObject(g_returned, g_timeout) != WAIT_OBJECT_0) {
            printf("-hold: the hook did not report the window procedure's return\n");
            return 4;
        }
    }
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    int status = Run(argc, argv);
    /* A hold under way ends before this process does: the held process is let go. */
    if (g_holder && g_returned && WaitForSingleObject(g_returned, 0) == WAIT_OBJECT_0) {
        WaitForSingleObject(g_holder, INFINITE);
        if (g_holdFailed) {
            printf("-hold: the process could not be stopped where its window procedure returned\n");
            if (status == 0) status = 4;
        }
    }
    fflush(stdout);
    return status;
}

#endif
