/* dpiprobe.exe [DPI...] - prints what Windows tells a per-monitor DPI aware program about the
 * screen, one "name value" line each: the system's DPI (GetDpiForSystem) and the one a screen
 * DC reports (LOGPIXELSX), the awareness the process has (0 unaware, 1 system, 2 per monitor),
 * the primary monitor's work area (left, top, right, bottom) and, for each DPI given, what
 * AdjustWindowRectExForDpi adds around a client area of a window that cannot be resized
 * (WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, no menu, no extended style), as
 * "frame DPI left top right bottom" with left and top negative. The high-DPI test works out
 * from these where the wizard's window must be.
 *
 * The process asks to be per-monitor aware first (v2, else v1, else system aware), as a
 * manifest declaring it would; where the call is missing or refused (Wine 8 knows no v2 and
 * has every process per-monitor aware already) it stays as it is.
 *
 * Exit status: 0 when printed; 1 when a call fails. Built by the test scripts with mingw-w64:
 *   x86_64-w64-mingw32-gcc -O1 -o dpiprobe.exe dpiprobe.c
 */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

typedef BOOL(WINAPI* SETCONTEXT)(HANDLE);
typedef HANDLE(WINAPI* GETCONTEXT)(void);
typedef int(WINAPI* AWARENESSOF)(HANDLE);
typedef UINT(WINAPI* SYSTEMDPI)(void);
typedef BOOL(WINAPI* ADJUSTFORDPI)(RECT*, DWORD, BOOL, DWORD, UINT);
typedef int(WINAPI* DEVICECAPS)(HDC, int);

/* A function of the module by name, null when it has none; the generic type (no arguments,
 * no result) is the one a function pointer is cast through. */
typedef void (*ANYCALL)(void);
static ANYCALL Call(HMODULE module, const char* name) {
    return module ? (ANYCALL)GetProcAddress(module, name) : NULL;
}

int main(int argc, char** argv) {
    HMODULE user32 = LoadLibraryW(L"user32.dll"), gdi32 = LoadLibraryW(L"gdi32.dll");
    SETCONTEXT setContext = (SETCONTEXT)Call(user32, "SetProcessDpiAwarenessContext");
    GETCONTEXT threadContext = (GETCONTEXT)Call(user32, "GetThreadDpiAwarenessContext");
    AWARENESSOF awarenessOf = (AWARENESSOF)Call(user32, "GetAwarenessFromDpiAwarenessContext");
    SYSTEMDPI systemDpi = (SYSTEMDPI)Call(user32, "GetDpiForSystem");
    ADJUSTFORDPI adjust = (ADJUSTFORDPI)Call(user32, "AdjustWindowRectExForDpi");
    DEVICECAPS deviceCaps = (DEVICECAPS)Call(gdi32, "GetDeviceCaps");
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT work;
    HDC screen;
    int i;

    /* DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, _PER_MONITOR_AWARE, _SYSTEM_AWARE. */
    if (setContext && !setContext((HANDLE)(INT_PTR)-4) && !setContext((HANDLE)(INT_PTR)-3))
        setContext((HANDLE)(INT_PTR)-2);
    if (!systemDpi || !adjust || !deviceCaps) {
        fprintf(stderr, "dpiprobe: GetDpiForSystem, AdjustWindowRectExForDpi or GetDeviceCaps is missing\n");
        return 1;
    }
    printf("systemdpi %u\n", systemDpi());
    screen = GetDC(NULL);
    if (!screen) {
        fprintf(stderr, "dpiprobe: no screen DC (error %lu)\n", GetLastError());
        return 1;
    }
    printf("logpixelsx %d\n", deviceCaps(screen, LOGPIXELSX));
    ReleaseDC(NULL, screen);
    printf("awareness %d\n", threadContext && awarenessOf ? awarenessOf(threadContext()) : -1);
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0)) {
        fprintf(stderr, "dpiprobe: SPI_GETWORKAREA failed (error %lu)\n", GetLastError());
        return 1;
    }
    printf("work %ld %ld %ld %ld\n", work.left, work.top, work.right, work.bottom);
    for (i = 1; i < argc; ++i) {
        const UINT dpi = (UINT)strtoul(argv[i], NULL, 10);
        RECT frame = {0, 0, 0, 0};
        if (!adjust(&frame, style, FALSE, 0, dpi)) {
            fprintf(stderr, "dpiprobe: AdjustWindowRectExForDpi at %u failed (error %lu)\n", dpi, GetLastError());
            return 1;
        }
        printf("frame %u %ld %ld %ld %ld\n", dpi, frame.left, frame.top, frame.right, frame.bottom);
    }
    return 0;
}
