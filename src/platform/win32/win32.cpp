// The Windows backend: each operation is the Windows API call with the program's arguments.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include "platform/platform.h"
#include "platform/arguments.h"
#include "platform/scale.h"

#include <cstdlib>
#include <cstring>
#include <new>

static_assert(sizeof(PLATMINMAXINFO) == sizeof(MINMAXINFO), "MINMAXINFO layout");
static_assert(offsetof(PLATMINMAXINFO, ptMaxTrackSize) == offsetof(MINMAXINFO, ptMaxTrackSize), "MINMAXINFO layout");
static_assert(PLAT_IDC_ARROW == 32512 && PLAT_IDC_WAIT == 32514, "system cursor numbers");

const char PLAT_PATH_SEP = '\\';

namespace {

PAINTSTRUCT g_paint;

// High DPI. The program is per-monitor aware (its manifest): Windows neither stretches nor
// blurs its window, and the window shows the 640 by 480 frame buffer at a whole-number scale,
// each pixel doubled (or more) with no smoothing, at the largest scale the monitor's DPI asks
// for that fits its work area (FrameScale). The core sees the window as it would be at 1x: a
// client area, sizes and mouse positions divided by the scale. At 1x everything is as before.
struct DISPLAY {
    int scale = 1;
    int coreBorderWidth = 0, coreBorderHeight = 0;  // what the core's window size adds to the client
    int clientWidth = 0, clientHeight = 0;          // the client area the core asked for (1x)
};
DISPLAY g_display;
HWND g_mainWindow = nullptr;  // the program's window, while there is one

template <class CALL>
CALL User32Call(const char* name)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<CALL>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name))) : nullptr;
}

// The DPI of the monitor the window is on (Windows 10 1607 on); before that, the system's.
UINT WindowDpi(HWND window)
{
    typedef UINT(WINAPI * GETDPIFORWINDOW)(HWND);
    static const GETDPIFORWINDOW forWindow = User32Call<GETDPIFORWINDOW>("GetDpiForWindow");
    UINT dpi = forWindow ? forWindow(window) : 0;
    if (dpi == 0) {
        HDC screen = GetDC(nullptr);
        dpi = screen ? static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX)) : USER_DEFAULT_SCREEN_DPI;
        if (screen) ReleaseDC(nullptr, screen);
    }
    return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

// What the frame of a window of this style adds to its client area at dpi.
SIZE FrameAt(DWORD style, UINT dpi)
{
    typedef BOOL(WINAPI * ADJUSTWINDOWRECTEXFORDPI)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const ADJUSTWINDOWRECTEXFORDPI forDpi = User32Call<ADJUSTWINDOWRECTEXFORDPI>("AdjustWindowRectExForDpi");
    RECT rect = {0, 0, 0, 0};
    if (!forDpi || !forDpi(&rect, style, FALSE, 0, dpi)) AdjustWindowRectEx(&rect, style, FALSE, 0);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Shows the window at the scale its monitor asks for, around the client area the core asked
// for, centred in the work area as the core places it (from the screen's origin, over the
// work area's extent plus one); at 1x the core's own placement stands. suggested: the rectangle
// Windows suggests when the DPI changes (null: where the window is).
void ScaleWindow(HWND window, UINT dpi, const RECT* suggested)
{
    const DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
    const SIZE frame = FrameAt(style, dpi);
    MONITORINFO monitor;
    monitor.cbSize = sizeof monitor;
    HMONITOR on = suggested ? MonitorFromRect(suggested, MONITOR_DEFAULTTONEAREST) : MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY);
    if (!GetMonitorInfoW(on, &monitor)) return;
    const int workWidth = monitor.rcWork.right - monitor.rcWork.left + 1;
    const int workHeight = monitor.rcWork.bottom - monitor.rcWork.top + 1;
    const int scale = FrameScale(static_cast<int>(dpi), g_display.clientWidth, g_display.clientHeight, frame.cx,
                                 frame.cy, workWidth, workHeight);
    if (scale == 1 && g_display.scale == 1 && !suggested) return;
    g_display.scale = scale;
    const int width = scale * g_display.clientWidth + frame.cx, height = scale * g_display.clientHeight + frame.cy;
    const int x = suggested ? suggested->left : (workWidth - width) / 2, y = suggested ? suggested->top : (workHeight - height) / 2;
    SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, FALSE);
}

// A position or size in the window as the core sees it: each physical pixel belongs to the
// frame-buffer pixel it shows (rounded down, also left of and above the client area).
LPARAM CorePoint(LPARAM lParam)
{
    const int k = g_display.scale;
    auto core = [k](int v) { return v >= 0 ? v / k : -((-v + k - 1) / k); };
    return MAKELPARAM(static_cast<WORD>(core(static_cast<short>(LOWORD(lParam)))),
                      static_cast<WORD>(core(static_cast<short>(HIWORD(lParam)))));
}

// The core's size limits are for the window at 1x: the client part of each is scaled, the
// frame is the one at the window's DPI.
void ScaleLimits(HWND window, MINMAXINFO* info)
{
    if (g_display.scale == 1) return;
    const SIZE frame = FrameAt(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), WindowDpi(window));
    auto scaled = [&](POINT* p) {
        p->x = g_display.scale * (p->x - g_display.coreBorderWidth) + frame.cx;
        p->y = g_display.scale * (p->y - g_display.coreBorderHeight) + frame.cy;
    };
    scaled(&info->ptMinTrackSize);
    scaled(&info->ptMaxTrackSize);
    scaled(&info->ptMaxSize);
}

// The window is a Unicode window, so that its title shows every letter of the catalogue's
// Windows-1252 texts whatever the system's code page. Its characters arrive as UTF-16; the
// program works in Windows-1252, and a character that has no byte there arrives as 0x81 (a
// byte Windows-1252 leaves unused), which nothing accepts as typed text. Positions and sizes
// reach the core at 1x.
LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CHAR && wParam >= 0x80) {
        wchar_t wide = static_cast<wchar_t>(wParam);
        char narrow = 0;
        BOOL lossy = FALSE;
        if (wParam > 0xFFFF ||
            WideCharToMultiByte(1252, WC_NO_BEST_FIT_CHARS, &wide, 1, &narrow, 1, nullptr, &lossy) != 1 || lossy)
            narrow = static_cast<char>(0x81);
        wParam = static_cast<unsigned char>(narrow);
    }
    const bool clientMouse = message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEWHEEL &&
                             message != WM_MOUSEHWHEEL;
    if (clientMouse || message == WM_SIZE) lParam = CorePoint(lParam);
    if (message == WM_DPICHANGED) {
        ScaleWindow(window, LOWORD(wParam), reinterpret_cast<const RECT*>(lParam));
        return 0;
    }
    const LRESULT result = static_cast<LRESULT>(
        WindowProcedure(window, message, static_cast<uintptr_t>(wParam), static_cast<intptr_t>(lParam)));
    if (message == WM_GETMINMAXINFO) ScaleLimits(window, reinterpret_cast<MINMAXINFO*>(lParam));
    return result;
}

// A Windows-1252 text as UTF-16, cut at the buffer's end (a title or class name).
void Widen(const char* text, wchar_t* wide, int capacity)
{
    wide[0] = L'\0';
    if (!text) return;
    int n = MultiByteToWideChar(1252, 0, text, -1, wide, capacity);
    if (n <= 0) wide[capacity - 1] = L'\0';
    wide[capacity - 1] = L'\0';
}

HKEY AsKey(PLATKEY key) { return static_cast<HKEY>(key); }

}  // namespace

// ---- Window ----

bool PlatRegisterClass(PLATINSTANCE instance, const char* className)
{
    wchar_t name[64];
    Widen(className, name, 64);
    WNDCLASSW wc;
    memset(&wc, 0, sizeof wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = MainWindowProc;
    wc.cbClsExtra = 0;
    wc.cbWndExtra = 0;
    wc.hInstance = static_cast<HINSTANCE>(instance);
    wc.hIcon = LoadIconW(static_cast<HINSTANCE>(instance), MAKEINTRESOURCEW(100));
    wc.hCursor = nullptr;
    wc.hbrBackground = nullptr;
    wc.lpszMenuName = nullptr;
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0;
}

// The window is made, or moved, where the core places it; then, on a high-DPI monitor, made
// larger around the scaled client area (ScaleWindow).
void TakeCoreSize(HWND window, int width, int height)
{
    RECT client;
    if (!GetClientRect(window, &client)) return;
    g_display.scale = 1;
    g_display.clientWidth = client.right;
    g_display.clientHeight = client.bottom;
    g_display.coreBorderWidth = width - client.right;
    g_display.coreBorderHeight = height - client.bottom;
    ScaleWindow(window, WindowDpi(window), nullptr);
}

PLATWINDOW PlatCreateWindow(PLATINSTANCE instance, const char* className, const char* title, uint32_t style, int x,
                            int y, int width, int height)
{
    wchar_t name[64], caption[256];
    Widen(className, name, 64);
    Widen(title, caption, 256);
    HWND window = CreateWindowExW(0, name, caption, style, x, y, width, height, nullptr, nullptr,
                                  static_cast<HINSTANCE>(instance), nullptr);
    if (window) TakeCoreSize(window, width, height);
    if (window) g_mainWindow = window;
    return window;
}

void PlatShowWindow(PLATWINDOW window, int showCommand) { ShowWindow(static_cast<HWND>(window), showCommand); }

void PlatSetWindowStyle(PLATWINDOW window, uint32_t style)
{
    SetWindowLongW(static_cast<HWND>(window), GWL_STYLE, static_cast<LONG>(style));
}

void PlatMoveWindow(PLATWINDOW window, int x, int y, int width, int height, bool repaint)
{
    g_display.scale = 1;
    MoveWindow(static_cast<HWND>(window), x, y, width, height, repaint ? TRUE : FALSE);
    TakeCoreSize(static_cast<HWND>(window), width, height);
}

void PlatDestroyWindow(PLATWINDOW window)
{
    if (static_cast<HWND>(window) == g_mainWindow) g_mainWindow = nullptr;
    DestroyWindow(static_cast<HWND>(window));
}
void PlatSetWindowText(PLATWINDOW window, const char* text)
{
    wchar_t caption[256];
    Widen(text, caption, 256);
    SetWindowTextW(static_cast<HWND>(window), caption);
}

bool PlatGetClientRect(PLATWINDOW window, PLATRECT* rect)
{
    RECT r;
    if (!rect || !GetClientRect(static_cast<HWND>(window), &r)) return false;
    const int k = g_display.scale;
    *rect = PLATRECT{r.left / k, r.top / k, r.right / k, r.bottom / k};
    return true;
}

void PlatInvalidateRect(PLATWINDOW window, const PLATRECT* rect, bool erase)
{
    RECT r;
    const int k = g_display.scale;
    if (rect) r = RECT{rect->left * k, rect->top * k, rect->right * k, rect->bottom * k};
    InvalidateRect(static_cast<HWND>(window), rect ? &r : nullptr, erase ? TRUE : FALSE);
}

int PlatGetSystemMetrics(int index) { return GetSystemMetrics(index); }

bool PlatGetWorkArea(PLATRECT* rect)
{
    RECT r;
    if (!rect || !SystemParametersInfoA(SPI_GETWORKAREA, 0, &r, 0)) return false;
    *rect = PLATRECT{r.left, r.top, r.right, r.bottom};
    return true;
}

intptr_t PlatDefWindowProc(PLATWINDOW window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return static_cast<intptr_t>(DefWindowProcW(static_cast<HWND>(window), message, static_cast<WPARAM>(wParam),
                                                static_cast<LPARAM>(lParam)));
}

// ---- Events ----

void PlatPumpEvents()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        // A quit message (GetMessageW returns 0) is taken off the queue and dropped.
        if (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

void PlatWaitForEvents(uint32_t timeoutMs)
{
    // MWMO_INPUTAVAILABLE: messages already in the queue, seen by an earlier peek or not, end
    // the wait at once. QS_ALLINPUT includes QS_PAINT, so an invalidated window does too.
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(timeoutMs), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
}

void PlatBeginPaint(PLATWINDOW window) { BeginPaint(static_cast<HWND>(window), &g_paint); }
void PlatEndPaint(PLATWINDOW window) { EndPaint(static_cast<HWND>(window), &g_paint); }

// ---- Showing the frame buffer ----

void PlatPresent(PLATWINDOW window, const uint16_t* pixels, int surfaceWidth, int surfaceHeight, int, int destX,
                 int destY, int width, int height, int sourceX, int sourceY)
{
    HWND hwnd = static_cast<HWND>(window);
    HDC dc = GetDC(hwnd);
    if (!dc) return;
    BITMAPINFOHEADER header;
    memset(&header, 0, sizeof header);
    header.biSize = sizeof header;
    header.biWidth = surfaceWidth;
    header.biHeight = -surfaceHeight;  // rows run top down
    header.biPlanes = 1;
    header.biBitCount = 16;
    header.biCompression = BI_RGB;  // 16-bit BI_RGB is 5-5-5
    SetMapMode(dc, MM_TEXT);
    SetStretchBltMode(dc, COLORONCOLOR);
    // COLORONCOLOR: at a whole-number scale each pixel becomes a square of the same colour.
    const int k = g_display.scale;
    StretchDIBits(dc, destX * k, destY * k, width * k, height * k, sourceX, sourceY, width, height, pixels,
                  reinterpret_cast<const BITMAPINFO*>(&header), DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(hwnd, dc);
}

// ---- Cursors ----

PLATCURSOR PlatLoadCursor(PLATINSTANCE instance, int resourceId)
{
    return LoadCursorA(static_cast<HINSTANCE>(instance), MAKEINTRESOURCEA(resourceId));
}

PLATCURSOR PlatLoadSystemCursor(int systemId) { return LoadCursorA(nullptr, MAKEINTRESOURCEA(systemId)); }
PLATCURSOR PlatGetCursor() { return GetCursor(); }
PLATCURSOR PlatSetCursor(PLATCURSOR cursor) { return SetCursor(static_cast<HCURSOR>(cursor)); }
int PlatShowCursor(bool show) { return ShowCursor(show ? TRUE : FALSE); }
void PlatDestroyCursor(PLATCURSOR cursor) { DestroyCursor(static_cast<HCURSOR>(cursor)); }

// ---- Message box, shell, process ----

void PlatMessageBox(const char* caption, const char* text, PLATBOX weight)
{
    // A window that is not shown (the wizard's before it opens) owns no box.
    HWND owner = g_mainWindow && IsWindowVisible(g_mainWindow) ? g_mainWindow : nullptr;
    MessageBoxA(owner, text, caption, MB_OK | (weight == PLAT_BOX_ERROR ? MB_ICONERROR : MB_ICONINFORMATION));
}

bool PlatShellOpen(const char* verb, const char* path, int showCommand)
{
    HINSTANCE result = ShellExecuteA(nullptr, verb, path, nullptr, nullptr, showCommand);
    return reinterpret_cast<intptr_t>(result) > 32;
}

void PlatExitProcess(int status) { ExitProcess(static_cast<UINT>(status)); }

// ---- Administrator rights ----

namespace {

const wchar_t ElevatedSwitchW[] = L"" PLAT_ELEVATED_SWITCH;
const size_t ElevatedSwitchLength = sizeof ElevatedSwitchW / sizeof ElevatedSwitchW[0] - 1;
enum { WIDE_PATH_SIZE = 32768 };

volatile LONG g_interrupted = 0;
// In the copy started for administrator rights: the event the process that started it sets
// on its own Ctrl+C. In that process, while it waits for the copy: the same event, to set.
HANDLE g_stopEvent = nullptr;

// Console events. Ctrl+C and Ctrl+Break are handled here and the run stops at the end of its
// step. For the console closing, logoff and shutdown Windows ends the process as soon as the
// handler returns: this one never returns, and the run ends its step, puts the installation
// back (or finishes) and ends the process itself.
BOOL WINAPI OnConsoleEvent(DWORD event)
{
    InterlockedExchange(&g_interrupted, 1);
    if (g_stopEvent) SetEvent(g_stopEvent);
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
    Sleep(INFINITE);
    return TRUE;
}

// A windowed program has no console of its own: the console of the program that started it
// (a script's, even with standard output redirected) is joined, so that its Ctrl+C, Ctrl+Break
// and closing reach this process. Where there is none, or this process has one, nothing changes.
void JoinStartersConsole() { AttachConsole(ATTACH_PARENT_PROCESS); }

// The name of the event by which the process that started a copy passes on its Ctrl+C: made
// from the hand-back file's identity, which both know and nobody else chose.
void StopEventName(const HANDBACKID& id, wchar_t* name, size_t size)
{
    _snwprintf(name, size, L"Local\\kvupdate-stop-%08lx-%08lx%08lx", static_cast<unsigned long>(id.volume),
               static_cast<unsigned long>(id.index >> 32), static_cast<unsigned long>(id.index & 0xFFFFFFFFu));
    name[size - 1] = L'\0';
}

// In the copy started for administrator rights (its first argument is the marker): the file it
// hands its report back through, opened once when the copy starts and kept for its whole life.
bool g_elevatedCopy = false;
HANDLE g_handBack = INVALID_HANDLE_VALUE;

#ifdef KV_TEST_HOOKS
// The tests' program only: Wine runs every process with full rights, so with this variable set
// a process that is not the copy counts as one without them, and starts its copy with the
// "open" verb instead of "runas" (the copy then checks its rights as always).
bool TestRelaunch() { return GetEnvironmentVariableW(L"KVUPDATE_TEST_RELAUNCH", nullptr, 0) > 0; }
#else
bool TestRelaunch() { return false; }
#endif

HANDBACKID IdentityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return HANDBACKID{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// In the copy: opens the hand-back file its marker names, once, without following a link and
// without ever creating it, and keeps it only when it is the very file the first process made
// (same volume and file index, one name, not a link or a folder). Anything else (a link put at
// its name, another file, a marker without an identity) leaves the copy without a way back,
// and the copy then changes nothing.
void OpenHandBack(const wchar_t* marker)
{
    HANDBACKID id;
    const wchar_t* path = nullptr;
    if (!ReadHandBackMarker(marker, ElevatedSwitchW, &id, &path)) return;
    HANDLE file = CreateFileW(path, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    BY_HANDLE_FILE_INFORMATION info;
    const bool same = GetFileInformationByHandle(file, &info) &&
                      !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
                      info.nNumberOfLinks == 1 && info.dwVolumeSerialNumber == id.volume && IdentityOf(info).index == id.index;
    if (!same) {
        CloseHandle(file);
        return;
    }
    g_handBack = file;
    // The starting process's Ctrl+C, passed on; none when it made no such event.
    wchar_t name[64];
    StopEventName(id, name, 64);
    g_stopEvent = OpenEventW(SYNCHRONIZE, FALSE, name);
}

// Appends one tagged line to the hand-back file.
bool HandBack(const char* tag, const char* text)
{
    if (g_handBack == INVALID_HANDLE_VALUE) return false;
    char line[2048];
    const int n = snprintf(line, sizeof line, "%s\t%s\n", tag, text);
    DWORD written = 0;
    return n > 0 && n < static_cast<int>(sizeof line) &&
           WriteFile(g_handBack, line, static_cast<DWORD>(n), &written, nullptr) && written == static_cast<DWORD>(n);
}

// In the first process: a new folder of this process's own making in the temporary folder,
// and in it a new, empty hand-back file, opened for reading as long as this handle lives and
// removed when it is closed. Nothing that stood there before is ever used.
struct HANDBACK {
    wchar_t folder[WIDE_PATH_SIZE];
    wchar_t file[WIDE_PATH_SIZE];
    HANDLE handle;
    HANDBACKID id;
    char pending[4096];   // the start of a line not yet ended
    size_t used;
    bool overlong;        // the line being read no longer fits: dropped up to its end
    char open[WIDE_PATH_SIZE];  // a document to open once the copy has ended
};

bool MakeHandBack(HANDBACK* back)
{
    wchar_t temp[WIDE_PATH_SIZE];
    const DWORD length = GetTempPathW(WIDE_PATH_SIZE, temp);
    if (length == 0 || length >= WIDE_PATH_SIZE - 64) return false;
    bool made = false;
    for (DWORD attempt = 0; !made && attempt < 100; ++attempt) {
        _snwprintf(back->folder, WIDE_PATH_SIZE, L"%lskvupdate-%08lx-%08lx", temp,
                   static_cast<unsigned long>(GetCurrentProcessId()),
                   static_cast<unsigned long>(GetTickCount() + attempt * 7919u));
        back->folder[WIDE_PATH_SIZE - 1] = L'\0';
        made = CreateDirectoryW(back->folder, nullptr) != 0;
        if (!made && GetLastError() != ERROR_ALREADY_EXISTS) return false;
    }
    if (!made) return false;
    _snwprintf(back->file, WIDE_PATH_SIZE, L"%ls\\report.txt", back->folder);
    back->file[WIDE_PATH_SIZE - 1] = L'\0';
    back->handle = CreateFileW(back->file, GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (back->handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(back->handle, &info)) {
        back->id = IdentityOf(info);
        return true;
    }
    if (back->handle != INVALID_HANDLE_VALUE) CloseHandle(back->handle);
    RemoveDirectoryW(back->folder);
    return false;
}

void RemoveHandBack(HANDBACK* back)
{
    CloseHandle(back->handle);  // the file goes with its last handle
    RemoveDirectoryW(back->folder);
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    if (g_stopEvent) CloseHandle(g_stopEvent);
    g_stopEvent = nullptr;
}

// Takes what the copy has written since the last call, line by line: "line<TAB>text" is a
// line of its report, passed on at once; "open<TAB>path" a document this process opens as the
// user once the copy has ended.
void TakeHandedBack(HANDBACK* back, PLATREPORTLINE reportLine, void* user)
{
    char chunk[4096];
    DWORD bytes = 0;
    while (ReadFile(back->handle, chunk, sizeof chunk, &bytes, nullptr) && bytes > 0) {
        for (DWORD i = 0; i < bytes; ++i) {
            if (chunk[i] != '\n') {
                if (back->used + 1 < sizeof back->pending)
                    back->pending[back->used++] = chunk[i];
                else
                    back->overlong = true;
                continue;
            }
            back->pending[back->used] = '\0';
            const char* line = back->pending;
            if (!back->overlong && strncmp(line, "line\t", 5) == 0 && reportLine) reportLine(line + 5, user);
            if (!back->overlong && strncmp(line, "open\t", 5) == 0 && strlen(line + 5) < sizeof back->open)
                memcpy(back->open, line + 5, strlen(line + 5) + 1);
            back->used = 0;
            back->overlong = false;
        }
    }
}

// Waits for the copy to end, passing its report lines on as they come and handing this
// thread's messages on meanwhile, so that nothing of this process shows as not responding.
void WaitForCopy(HANDLE process, HANDBACK* back, PLATREPORTLINE reportLine, void* user)
{
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, 200, QS_ALLINPUT);
        TakeHandedBack(back, reportLine, user);
        if (woke == WAIT_OBJECT_0) break;
        if (woke == WAIT_FAILED) {
            WaitForSingleObject(process, INFINITE);
            break;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
                continue;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    TakeHandedBack(back, reportLine, user);
    if (quit) PostQuitMessage(static_cast<int>(quitCode));
}

// The current folder as the copy can reach it: the folder's final path, so that a drive letter
// made with SUBST or mapped to a network share for this logon alone (which the copy, started
// in another session, does not see) is replaced by what it stands for.
bool ReachableCurrentFolder(wchar_t* out, size_t size)
{
    HANDLE folder = CreateFileW(L".", FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    static wchar_t finalPath[WIDE_PATH_SIZE];
    const DWORD length =
        GetFinalPathNameByHandleW(folder, finalPath, WIDE_PATH_SIZE, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(folder);
    return length > 0 && length < WIDE_PATH_SIZE && FolderFromFinalPath(finalPath, out, size);
}

}  // namespace

bool PlatIsElevated()
{
    if (!g_elevatedCopy && TestRelaunch()) return false;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation;
    DWORD size = 0;
    BOOL known = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size);
    CloseHandle(token);
    // A Windows without UAC knows no elevation: every token there has the rights it will get.
    if (!known) return GetLastError() == ERROR_INVALID_PARAMETER;
    return elevation.TokenIsElevated != 0;
}

PLATRELAUNCH PlatRelaunchElevated(const char*, int* exitStatus, PLATREPORTLINE reportLine, void* user)
{
    static wchar_t program[WIDE_PATH_SIZE], folder[WIDE_PATH_SIZE], marker[WIDE_PATH_SIZE];
    static wchar_t parameters[WIDE_PATH_SIZE * 2];
    static HANDBACK back;
    memset(&back, 0, sizeof back);
    DWORD length = GetModuleFileNameW(nullptr, program, WIDE_PATH_SIZE);
    if (length == 0 || length >= WIDE_PATH_SIZE) return PLAT_RELAUNCH_FAILED;
    if (!ReachableCurrentFolder(folder, WIDE_PATH_SIZE)) return PLAT_RELAUNCH_FOLDER;
    if (!MakeHandBack(&back)) return PLAT_RELAUNCH_FAILED;
    // This process's Ctrl+C and Ctrl+Break, and its console's closing, reach the copy, which
    // has no console of its own, through an event it looks at beside its work.
    wchar_t stopName[64];
    StopEventName(back.id, stopName, 64);
    g_stopEvent = CreateEventW(nullptr, TRUE, FALSE, stopName);
    JoinStartersConsole();
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    // The copy's line: the marker first, then this process's own arguments, each quoted so
    // that the copy splits them back exactly as they were given.
    int count = 0;
    wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count);
    size_t used = 0;
    bool built = args && WriteHandBackMarker(marker, WIDE_PATH_SIZE, ElevatedSwitchW, back.id, back.file) &&
                 AppendArgument(parameters, WIDE_PATH_SIZE * 2, &used, marker);
    for (int i = 1; built && i < count; ++i) built = AppendArgument(parameters, WIDE_PATH_SIZE * 2, &used, args[i]);
    if (args) LocalFree(args);
    if (!built) {
        RemoveHandBack(&back);
        return PLAT_RELAUNCH_FAILED;
    }

    SHELLEXECUTEINFOW info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOZONECHECKS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = TestRelaunch() ? L"open" : L"runas";
    info.lpFile = program;
    info.lpParameters = parameters;
    info.lpDirectory = folder;
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info) || !info.hProcess) {
        const DWORD error = GetLastError();
        RemoveHandBack(&back);
        return error == ERROR_CANCELLED ? PLAT_RELAUNCH_DECLINED : PLAT_RELAUNCH_FAILED;
    }
    WaitForCopy(info.hProcess, &back, reportLine, user);
    DWORD code = 0;
    if (!GetExitCodeProcess(info.hProcess, &code)) code = 0;
    CloseHandle(info.hProcess);
    RemoveHandBack(&back);
    if (exitStatus) *exitStatus = static_cast<int>(code);
    if (back.open[0]) ShellExecuteA(nullptr, "open", back.open, nullptr, nullptr, SW_SHOWNORMAL);
    return PLAT_RELAUNCH_DONE;
}

bool PlatHandBackReady() { return !g_elevatedCopy || g_handBack != INVALID_HANDLE_VALUE; }

bool PlatHandBackOpen(const char* path)
{
    if (!path) return false;
    if (!g_elevatedCopy) return PlatShellOpen("open", path, SW_SHOWNORMAL);
    return HandBack("open", path);
}

bool PlatHandBackLine(const char* line) { return HandBack("line", line ? line : ""); }

// ---- Report and interrupts ----

namespace {

// 0 not looked at yet, 1 standard output reaches someone, 2 nobody listens.
int g_reportState = 0;
typedef BOOL(WINAPI* SHUTDOWNBLOCKREASONCREATE)(HWND, LPCWSTR);
typedef BOOL(WINAPI* SHUTDOWNBLOCKREASONDESTROY)(HWND);


// The hidden top-level window of a run without a window: the system asks every top-level
// window before a logoff or shutdown, and a program that loads user32 hears of one only
// through a window. It asks the session to wait while the run is on; when the session ends
// all the same, the run stops as for the console's closing.
const wchar_t SessionClassName[] = L"kvupdate-session";

LRESULT CALLBACK SessionWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_QUERYENDSESSION:
        PlatBlockShutdown(window, "Updating Kickvale 99/00");
        return FALSE;
    case WM_ENDSESSION:
        if (!wParam) {
            PlatAllowShutdown(window);
            return 0;
        }
        InterlockedExchange(&g_interrupted, 1);
        Sleep(INFINITE);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

DWORD WINAPI SessionThread(void*)
{
    WNDCLASSW windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = SessionWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = SessionClassName;
    if (!RegisterClassW(&windowClass)) return 1;
    HWND window = CreateWindowExW(0, SessionClassName, L"Kickvale 99/00 Update", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                  nullptr, windowClass.hInstance, nullptr);
    if (!window) return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}

}  // namespace

bool PlatReportAvailable()
{
    if (g_reportState == 0) {
        // Redirected output (a script, "> file") is used as it is; a windowed program started
        // from a console writes to that console.
        HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD type = (out && out != INVALID_HANDLE_VALUE) ? GetFileType(out) : FILE_TYPE_UNKNOWN;
        if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) {
            g_reportState = 1;
        } else if ((AttachConsole(ATTACH_PARENT_PROCESS) || GetConsoleWindow()) && freopen("CONOUT$", "w", stdout)) {
            // Joined now, or already (to hear its Ctrl+C): the starter's console.
            g_reportState = 1;
        } else {
            g_reportState = 2;
        }
    }
    return g_reportState == 1;
}

void PlatReportLine(const char* line)
{
    if (!PlatReportAvailable()) return;
    printf("%s\n", line ? line : "");
    fflush(stdout);
}

namespace {

HANDLE g_sessionThread = nullptr;
DWORD g_sessionThreadId = 0;

// At the process's end: the hidden window's thread is asked to end and waited for (a second at
// most: one holding a session's end never ends), so that it is not cut off in the middle of a
// call to the system.
void EndSessionThread()
{
    for (int i = 0; i < 100 && WaitForSingleObject(g_sessionThread, 10) == WAIT_TIMEOUT; ++i)
        PostThreadMessageW(g_sessionThreadId, WM_QUIT, 0, 0);
}

}  // namespace

void PlatWatchInterrupts()
{
    JoinStartersConsole();
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    if (g_sessionThread) return;
    g_sessionThread = CreateThread(nullptr, 0, SessionThread, nullptr, 0, &g_sessionThreadId);
    if (g_sessionThread) atexit(EndSessionThread);
}

bool PlatInterrupted()
{
    if (g_interrupted) return true;
    return g_stopEvent && WaitForSingleObject(g_stopEvent, 0) == WAIT_OBJECT_0;
}

bool PlatBlockShutdown(PLATWINDOW window, const char* reason)
{
    static const SHUTDOWNBLOCKREASONCREATE create = User32Call<SHUTDOWNBLOCKREASONCREATE>("ShutdownBlockReasonCreate");
    wchar_t wide[256];
    if (!create || !reason || MultiByteToWideChar(1252, 0, reason, -1, wide, 256) == 0) return false;
    return create(static_cast<HWND>(window), wide) != 0;
}

void PlatAllowShutdown(PLATWINDOW window)
{
    static const SHUTDOWNBLOCKREASONDESTROY destroy =
        User32Call<SHUTDOWNBLOCKREASONDESTROY>("ShutdownBlockReasonDestroy");
    if (destroy) destroy(static_cast<HWND>(window));
}

// ---- One update at a time ----

namespace {

// The lock is the mutex's existence, not its ownership: Windows removes a named object when
// its last handle closes, so a process that ends, however it ends, gives the lock back. The
// Global\ namespace makes it one lock for every session of the machine.
const wchar_t UpdateLockName[] = L"Global\\kvupdate-Kickvale-99-00";
HANDLE g_updateLock = nullptr;

// The class of the wizard's window, as the screen registers it (PlatRegisterClass).
const wchar_t WizardClassName[] = L"main";

BOOL CALLBACK FindOtherWizard(HWND window, LPARAM found)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == 0 || process == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
    wchar_t name[16];
    int length = GetClassNameW(window, name, 16);
    if (length <= 0 || wcscmp(name, WizardClassName) != 0) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

}  // namespace

PLATLOCK PlatLockUpdates()
{
    if (g_updateLock) return PLAT_LOCK_HELD;
    HANDLE mutex = CreateMutexW(nullptr, FALSE, UpdateLockName);
    DWORD error = GetLastError();
    if (!mutex) {
        // Denied: it exists, made by a process whose rights this one lacks.
        return error == ERROR_ACCESS_DENIED ? PLAT_LOCK_BUSY : PLAT_LOCK_FAILED;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return PLAT_LOCK_BUSY;
    }
    g_updateLock = mutex;
    return PLAT_LOCK_HELD;
}

void PlatUnlockUpdates()
{
    if (!g_updateLock) return;
    CloseHandle(g_updateLock);
    g_updateLock = nullptr;
}

bool PlatUpdatesLocked()
{
    // While this process holds the lock no other process can.
    if (g_updateLock) return false;
    HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, UpdateLockName);
    if (mutex) {
        CloseHandle(mutex);
        return true;
    }
    // An elevated process's mutex exists all the same when this one may not open it.
    return GetLastError() == ERROR_ACCESS_DENIED;
}

bool PlatShowOtherWizard()
{
    HWND found = nullptr;
    EnumWindows(FindOtherWizard, reinterpret_cast<LPARAM>(&found));
    if (!found) return false;
    // Asynchronous calls: the window belongs to another process, and one that does not answer
    // must not hold this one up. Raising it as well puts it on top where the system does not
    // let this process hand the foreground on.
    if (IsIconic(found)) ShowWindowAsync(found, SW_RESTORE);
    SetForegroundWindow(found);
    SetWindowPos(found, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
    return true;
}

// ---- Registry ----

// The game's installer was a 32-bit program: on 64-bit Windows its key lives in the 32-bit
// view, which the 32-bit build sees by itself and the 64-bit build must ask for.
bool PlatRegOpenKey(const char* path, uint32_t access, PLATKEY* key)
{
    HKEY result = nullptr;
    if (!key || RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, static_cast<REGSAM>(access) | KEY_WOW64_32KEY, &result) !=
                    ERROR_SUCCESS)
        return false;
    *key = result;
    return true;
}

// Values are read with the wide call, so that a folder named in another alphabet is read as
// it is, and handed on in the ANSI code page the program's file functions take (by its short
// name when the code page cannot spell it; refused when it has none). Only text values are
// text: a REG_EXPAND_SZ (as some installers write "%ProgramFiles(x86)%\...") is expanded,
// any other type is refused.
bool PlatRegQueryValue(PLATKEY key, const char* name, char* buffer, uint32_t* size)
{
    if (!size || !buffer || *size == 0 || *size > 0x7FFFFFFF) return false;
    wchar_t wideName[256];
    if (MultiByteToWideChar(CP_ACP, 0, name ? name : "", -1, wideName, 256) == 0) return false;
    static wchar_t raw[4096], expanded[4096];
    DWORD type = 0;
    DWORD bytes = sizeof raw - sizeof(wchar_t);
    if (RegQueryValueExW(AsKey(key), wideName, nullptr, &type, reinterpret_cast<BYTE*>(raw), &bytes) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    raw[bytes / sizeof(wchar_t)] = L'\0';  // stored without its end, or with an odd byte count
    const wchar_t* text = raw;
    if (type == REG_EXPAND_SZ) {
        const DWORD length = ExpandEnvironmentStringsW(raw, expanded, 4096);
        if (length == 0 || length > 4096) return false;
        text = expanded;
    }
    const bool utf8 = GetACP() == CP_UTF8;
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, text, -1, buffer, static_cast<int>(*size),
                                nullptr, utf8 ? nullptr : &lossy);
    if (n > 0 && lossy) {
        static wchar_t shortPath[4096];
        const DWORD length = GetShortPathNameW(text, shortPath, 4096);
        lossy = FALSE;
        n = length > 0 && length < 4096 ? WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, shortPath, -1, buffer,
                                                               static_cast<int>(*size), nullptr, &lossy)
                                        : 0;
    }
    if (n <= 0 || lossy) return false;
    *size = static_cast<uint32_t>(n);
    return true;
}

bool PlatRegCreateKey(const char* path, uint32_t access, PLATKEY* key)
{
    HKEY result = nullptr;
    if (!key || RegCreateKeyExA(HKEY_LOCAL_MACHINE, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                static_cast<REGSAM>(access) | KEY_WOW64_32KEY, nullptr, &result, nullptr) != ERROR_SUCCESS)
        return false;
    *key = result;
    return true;
}

bool PlatRegSetValue(PLATKEY key, const char* name, const char* text)
{
    if (!text) return false;
    wchar_t wideName[256];
    static wchar_t wide[4096];
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 4096);
    if (n <= 0 || MultiByteToWideChar(CP_ACP, 0, name ? name : "", -1, wideName, 256) == 0) return false;
    return RegSetValueExW(AsKey(key), wideName, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide),
                          static_cast<DWORD>(n) * sizeof(wchar_t)) == ERROR_SUCCESS;
}

bool PlatRegFlushKey(PLATKEY key) { return RegFlushKey(AsKey(key)) == ERROR_SUCCESS; }

void PlatRegCloseKey(PLATKEY key) { RegCloseKey(AsKey(key)); }

// HKEY_LOCAL_MACHINE\Software can be written by administrators and the system alone.
bool PlatRegTrusted(const char*) { return true; }

// ---- File system ----

bool PlatUtcNow(PLATTIME* now)
{
    if (!now) return false;
    SYSTEMTIME t;
    GetSystemTime(&t);
#ifdef KV_TEST_HOOKS
    // The tests' program only: a clock set by the test ("2040-02-29 13:14:15"), since Wine's
    // is the machine's.
    char set[32];
    const DWORD n = GetEnvironmentVariableA("KVUPDATE_TEST_CLOCK", set, sizeof set);
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (n > 0 && n < sizeof set &&
        sscanf(set, "%u-%u-%u %u:%u:%u", &year, &month, &day, &hour, &minute, &second) == 6) {
        t.wYear = static_cast<WORD>(year);
        t.wMonth = static_cast<WORD>(month);
        t.wDay = static_cast<WORD>(day);
        t.wHour = static_cast<WORD>(hour);
        t.wMinute = static_cast<WORD>(minute);
        t.wSecond = static_cast<WORD>(second);
    }
#endif
    *now = PLATTIME{t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
    return true;
}

bool PlatRefuseAllocation(const char*) { return false; }

// The current folder by name when the ANSI code page can spell it; else "." (a download
// folder named in another alphabet), which opens the program's own files just as well, since
// they are always named relative to it.
bool PlatGetCurrentDirectory(char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0 || capacity > 0x7FFFFFFF) return false;
    static wchar_t wide[32768];
    DWORD length = GetCurrentDirectoryW(32768, wide);
    if (length == 0 || length >= 32768) return false;
    BOOL lossy = FALSE;
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, -1, buffer, static_cast<int>(capacity), nullptr,
                                &lossy);
    if (n > 0 && !lossy) return true;
    if (capacity < 2) return false;
    memcpy(buffer, ".", 2);
    return true;
}

FILE* PlatOpenFile(const char* path, const char* mode)
{
    if (!path || !mode) return nullptr;
    return fopen(path, mode);
}

bool PlatCloseFile(FILE* file)
{
    if (!file) return false;
    bool flushed = fflush(file) == 0;
    bool failed = ferror(file) != 0;
    return (fclose(file) == 0) && flushed && !failed;
}

bool PlatSyncFile(FILE* file)
{
    if (!file || fflush(file) != 0) return false;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) != 0;
}

bool PlatFreeSpace(const char* path, uint64_t* bytes)
{
    ULARGE_INTEGER available;
    if (!path || !bytes || !GetDiskFreeSpaceExA(path, &available, nullptr, nullptr)) return false;
    *bytes = available.QuadPart;
    return true;
}

PLATFOUND PlatFindPath(const char* path)
{
    if (!path) return PLAT_FOUND_UNKNOWN;
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return PLAT_FOUND_YES;
    const DWORD error = GetLastError();
    return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? PLAT_FOUND_NO : PLAT_FOUND_UNKNOWN;
}

namespace {

// The identity of an existing folder as the system resolves its name (links followed, any
// spelling of it): its volume and its index there.
bool FolderIdentity(const char* path, BY_HANDLE_FILE_INFORMATION* info)
{
    if (!path) return false;
    HANDLE handle = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool known = GetFileInformationByHandle(handle, info) != 0;
    CloseHandle(handle);
    return known && (info->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

bool PlatSameFolder(const char* a, const char* b)
{
    BY_HANDLE_FILE_INFORMATION first, second;
    if (!FolderIdentity(a, &first) || !FolderIdentity(b, &second)) return false;
    return first.dwVolumeSerialNumber == second.dwVolumeSerialNumber &&
           first.nFileIndexHigh == second.nFileIndexHigh && first.nFileIndexLow == second.nFileIndexLow;
}

// ---- Names inside a folder, reached without links ----

namespace {

const DWORD LINK_OR_FOLDER = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY;

// Where a name inside a folder was reached: its whole path, and a handle on each folder below
// the one given. Each is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT: a junction or link is
// never passed through), checked to be a plain folder, and held without delete sharing, so that
// none can be renamed away and swapped for a junction while the call runs. The handles are the
// walk's own and closed at its end.
struct WALKED {
    char path[4096] = "";
    HANDLE held[32];
    int count = 0;
    bool linkOnWay = false;  // a link or junction stood at a folder on the way
    bool absent = false;     // a folder on the way does not exist (or is not a folder)
    ~WALKED()
    {
        for (int i = 0; i < count; ++i) CloseHandle(held[i]);
    }
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Forms the path of name inside folder part by part, opening and holding each folder on the
// way. A part "." or "..", or one naming a stream (':'), is refused: it would leave the way down.
bool Walk(const char* folder, const char* name, WALKED* walked)
{
    if (!folder || !name) return false;
    size_t length = strlen(folder);
    if (length + 1 >= sizeof walked->path) return false;
    memcpy(walked->path, folder, length + 1);
    const char* part = name;
    for (;;) {
        while (IsSeparator(*part)) ++part;
        const char* end = part;
        while (*end && !IsSeparator(*end)) ++end;
        const size_t n = static_cast<size_t>(end - part);
        if (n == 0 || (n == 1 && part[0] == '.') || (n == 2 && part[0] == '.' && part[1] == '.') ||
            memchr(part, ':', n) || length + n + 2 > sizeof walked->path)
            return false;
        if (length > 0 && !IsSeparator(walked->path[length - 1])) walked->path[length++] = '\\';
        memcpy(walked->path + length, part, n);
        length += n;
        walked->path[length] = '\0';
        const char* next = end;
        while (IsSeparator(*next)) ++next;
        if (!*next) return true;
        if (walked->count == static_cast<int>(sizeof walked->held / sizeof walked->held[0])) return false;
        HANDLE held = CreateFileA(walked->path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (held == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            const DWORD attributes = GetFileAttributesA(walked->path);
            walked->linkOnWay = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
            walked->absent = !walked->linkOnWay && (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND);
            return false;
        }
        walked->held[walked->count++] = held;
        BY_HANDLE_FILE_INFORMATION information;
        if (!GetFileInformationByHandle(held, &information)) return false;
        if (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            walked->linkOnWay = true;
            return false;
        }
        if (!(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            walked->absent = true;
            return false;
        }
        part = next;
    }
}

// The attributes of what stands at path itself (a link as the link); INVALID_FILE_ATTRIBUTES
// when nothing can be opened there.
bool OwnInformation(const char* path, BY_HANDLE_FILE_INFORMATION* information)
{
    HANDLE file = CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool known = GetFileInformationByHandle(file, information) != 0;
    CloseHandle(file);
    return known;
}

bool PlainFile(const char* path)
{
    BY_HANDLE_FILE_INFORMATION information;
    return OwnInformation(path, &information) && (information.dwFileAttributes & LINK_OR_FOLDER) == 0;
}

}  // namespace

PLATFOUND PlatFindIn(const char* folder, const char* name)
{
    WALKED walked;
    if (!Walk(folder, name, &walked)) return walked.absent ? PLAT_FOUND_NO : PLAT_FOUND_UNKNOWN;
    return PlatFindPath(walked.path);
}

bool PlatLinkIn(const char* folder, const char* name)
{
    WALKED walked;
    if (!Walk(folder, name, &walked)) return walked.linkOnWay;
    const DWORD attributes = GetFileAttributesA(walked.path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool PlatOtherNamesIn(const char* folder, const char* name)
{
    WALKED walked;
    BY_HANDLE_FILE_INFORMATION information;
    return Walk(folder, name, &walked) && OwnInformation(walked.path, &information) &&
           (information.dwFileAttributes & LINK_OR_FOLDER) == 0 && information.nNumberOfLinks > 1;
}

// "w+x" asks the system for a new file: CREATE_NEW fails on any name that exists, a symbolic
// link or junction included (one pointing nowhere too), and FILE_FLAG_OPEN_REPARSE_POINT has
// the system take a link as the name it is, never as its target; "rx" opens an existing file
// the same way, sharing it for reading only, and refuses what is a link or a folder. The
// handle becomes a stream through the C runtime.
FILE* PlatOpenIn(const char* folder, const char* name, const char* mode)
{
    if (!mode) return nullptr;
    const bool create = strcmp(mode, "w+x") == 0;
    if (!create && strcmp(mode, "rx") != 0) return nullptr;
    WALKED walked;
    if (!Walk(folder, name, &walked)) return nullptr;
    HANDLE handle = CreateFileA(walked.path, create ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ,
                                nullptr, create ? CREATE_NEW : OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information) || (information.dwFileAttributes & LINK_OR_FOLDER) != 0) {
        CloseHandle(handle);
        return nullptr;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), (create ? _O_RDWR : _O_RDONLY) | _O_BINARY);
    if (fd == -1) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE* file = _fdopen(fd, create ? "w+b" : "rb");
    if (!file) _close(fd);  // closes the handle too
    return file;
}

// Set when the last move, delete or check met a file another program holds (PlatFileBusy).
static bool g_fileBusy = false;

// Notes whether the call that just failed met such a file; false, the call's result.
static bool NoteBusy()
{
    const DWORD error = GetLastError();
    g_fileBusy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED;
    return false;
}

// MoveFileEx moves a link as the link, never what it names; what stands at the source is
// looked at first, and what arrived is looked at again: a link swapped in between by whoever
// can write the source's folder is moved back, never left in place of a file.
bool PlatMoveIn(const char* fromFolder, const char* from, const char* toFolder, const char* to, bool replace)
{
    g_fileBusy = false;
    WALKED source, target;
    if (!Walk(fromFolder, from, &source) || !Walk(toFolder, to, &target) || !PlainFile(source.path)) return false;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    if (!MoveFileExA(source.path, target.path, flags)) return NoteBusy();
    if (!PlainFile(target.path)) {
        MoveFileExA(target.path, source.path, MOVEFILE_WRITE_THROUGH);
        return false;
    }
    return true;
}

// A link to a file goes with DeleteFile, a junction or link to a folder with RemoveDirectory:
// either removes the link itself, never what it names. A plain folder is left alone.
bool PlatDeleteIn(const char* folder, const char* name)
{
    g_fileBusy = false;
    WALKED walked;
    if (!Walk(folder, name, &walked)) return false;
    const DWORD attributes = GetFileAttributesA(walked.path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if ((attributes & LINK_OR_FOLDER) == LINK_OR_FOLDER) return RemoveDirectoryA(walked.path) != 0 || NoteBusy();
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    return DeleteFileA(walked.path) != 0 || NoteBusy();
}

bool PlatFileBusy() { return g_fileBusy; }

void PlatSleep(uint32_t ms) { Sleep(ms); }

// Clears the read-only attribute through a handle on the file itself: a link at the name is
// opened as the link (FILE_FLAG_OPEN_REPARSE_POINT) and refused, and so is a file with more
// than one name, whose attributes would change under its other names too.
bool PlatMakeWritableIn(const char* folder, const char* name)
{
    WALKED walked;
    if (!Walk(folder, name, &walked)) return false;
    HANDLE file = CreateFileA(walked.path, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    bool made = GetFileInformationByHandle(file, &information) &&
                (information.dwFileAttributes & LINK_OR_FOLDER) == 0 && information.nNumberOfLinks == 1;
    if (made && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO basic;
        memset(&basic, 0, sizeof basic);  // zero times: left as they are
        basic.FileAttributes = (information.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
        if (basic.FileAttributes != FILE_ATTRIBUTE_NORMAL) basic.FileAttributes &= ~FILE_ATTRIBUTE_NORMAL;
        made = SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
    }
    CloseHandle(file);
    return made;
}

// A new file takes the rights of its folder on Windows: nothing to copy, once both are there
// as plain files.
bool PlatCopyPermissionsIn(const char* folder, const char* from, const char* to)
{
    WALKED source, target;
    return Walk(folder, from, &source) && Walk(folder, to, &target) && PlainFile(source.path) &&
           PlainFile(target.path);
}

PLATFILEUSE PlatCheckReplaceableIn(const char* folder, const char* name)
{
    g_fileBusy = false;
    WALKED walked;
    if (!Walk(folder, name, &walked)) return walked.absent ? PLAT_FILE_ABSENT : PLAT_FILE_IN_USE;
    const char* const path = walked.path;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) ? PLAT_FILE_ABSENT : PLAT_FILE_IN_USE;
    }
    if (attributes & LINK_OR_FOLDER) return PLAT_FILE_IN_USE;
    // A read-only file refuses write access whoever holds it; deleting and changing its
    // attributes show as well whether another program has it open.
    const DWORD access =
        (attributes & FILE_ATTRIBUTE_READONLY) ? (DELETE | FILE_WRITE_ATTRIBUTES) : (GENERIC_WRITE | DELETE);
    HANDLE handle = CreateFileA(path, access, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
        return PLAT_FILE_FREE;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return PLAT_FILE_ABSENT;
    // Held by another program: the running game, or a virus scanner for a moment, which the
    // engine waits out.
    g_fileBusy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
    return PLAT_FILE_IN_USE;
}

namespace {
struct FINDSTATE {
    intptr_t handle;
};

bool CopyName(const _finddata_t& data, char* name, size_t capacity)
{
    size_t len = strlen(data.name);
    if (len + 1 > capacity) return false;
    memcpy(name, data.name, len + 1);
    return true;
}

bool IsFile(const _finddata_t& data) { return (data.attrib & _A_SUBDIR) == 0; }
}  // namespace

PLATFIND PlatFindFirst(const char* pattern, char* name, size_t capacity)
{
    if (!pattern || !name || capacity == 0) return nullptr;
    _finddata_t data;
    intptr_t handle = _findfirst(pattern, &data);
    if (handle == -1) return nullptr;
    for (;;) {
        if (IsFile(data) && CopyName(data, name, capacity)) break;
        if (_findnext(handle, &data) != 0) {
            _findclose(handle);
            return nullptr;
        }
    }
    FINDSTATE* state = new (std::nothrow) FINDSTATE{handle};
    if (!state) _findclose(handle);
    return state;
}

bool PlatFindNext(PLATFIND search, char* name, size_t capacity)
{
    if (!search || !name || capacity == 0) return false;
    FINDSTATE* state = static_cast<FINDSTATE*>(search);
    _finddata_t data;
    while (_findnext(state->handle, &data) == 0)
        if (IsFile(data) && CopyName(data, name, capacity)) return true;
    return false;
}

void PlatFindClose(PLATFIND search)
{
    if (!search) return;
    FINDSTATE* state = static_cast<FINDSTATE*>(search);
    _findclose(state->handle);
    delete state;
}

// ---- SHA-256 through CNG ----
// bcrypt.dll is no KnownDLL: it is loaded from the system folder only, never found by a
// search that could reach the program's folder. BCryptHash alone needs Windows 10;
// the provider, hash object and HashData/FinishHash calls work from Windows Vista on.

namespace {

typedef LONG(WINAPI* OPENPROVIDER)(void**, LPCWSTR, LPCWSTR, ULONG);
typedef LONG(WINAPI* CREATEHASH)(void*, void**, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
typedef LONG(WINAPI* HASHDATA)(void*, PUCHAR, ULONG, ULONG);
typedef LONG(WINAPI* FINISHHASH)(void*, PUCHAR, ULONG, ULONG);
typedef LONG(WINAPI* DESTROYHASH)(void*);

struct CNG {
    bool tried;
    void* provider;
    CREATEHASH createHash;
    HASHDATA hashData;
    FINISHHASH finishHash;
    DESTROYHASH destroyHash;
};
CNG g_cng;

template <typename F>
F Entry(HMODULE module, const char* name)
{
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// A DLL (a name of at most 14 characters) from the system folder alone.
HMODULE SystemModule(const wchar_t* name)
{
    HMODULE module = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (module) return module;
    // Windows 7 without its update knows no search flags: the full path does the same.
    wchar_t path[MAX_PATH + 16];
    const UINT length = GetSystemDirectoryW(path, MAX_PATH);
    const size_t nameLength = wcslen(name);
    if (length == 0 || length >= MAX_PATH || nameLength > 14) return nullptr;
    path[length] = L'\\';
    memcpy(path + length + 1, name, (nameLength + 1) * sizeof(wchar_t));
    return LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

bool LoadCng()
{
    if (g_cng.tried) return g_cng.provider != nullptr;
    g_cng.tried = true;
    HMODULE module = SystemModule(L"bcrypt.dll");
    if (!module) return false;
    OPENPROVIDER open = Entry<OPENPROVIDER>(module, "BCryptOpenAlgorithmProvider");
    g_cng.createHash = Entry<CREATEHASH>(module, "BCryptCreateHash");
    g_cng.hashData = Entry<HASHDATA>(module, "BCryptHashData");
    g_cng.finishHash = Entry<FINISHHASH>(module, "BCryptFinishHash");
    g_cng.destroyHash = Entry<DESTROYHASH>(module, "BCryptDestroyHash");
    if (!open || !g_cng.createHash || !g_cng.hashData || !g_cng.finishHash || !g_cng.destroyHash) return false;
    void* provider = nullptr;
    if (open(&provider, L"SHA256", nullptr, 0) != 0) return false;
    g_cng.provider = provider;
    return true;
}

const uint32_t DIGEST_BEGUN = 0x4B564453u;

struct DIGESTRECORD {
    uint32_t begun;
    void* hash;  // CNG's hash object, which it allocates itself
};

DIGESTRECORD* Of(PLATDIGEST* digest) { return reinterpret_cast<DIGESTRECORD*>(digest->state); }

}  // namespace

bool PlatDigestBegin(PLATDIGEST* digest)
{
    if (!digest) return false;
    memset(digest, 0, sizeof *digest);
    void* hash = nullptr;
    if (!LoadCng() || g_cng.createHash(g_cng.provider, &hash, nullptr, 0, nullptr, 0, 0) != 0) return false;
    Of(digest)->hash = hash;
    Of(digest)->begun = DIGEST_BEGUN;
    return true;
}

bool PlatDigestAdd(PLATDIGEST* digest, const void* bytes, size_t count)
{
    if (!digest || Of(digest)->begun != DIGEST_BEGUN || (!bytes && count)) return false;
    const unsigned char* at = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        ULONG piece = count > 0x40000000u ? 0x40000000u : static_cast<ULONG>(count);
        if (g_cng.hashData(Of(digest)->hash, const_cast<PUCHAR>(at), piece, 0) != 0) return false;
        at += piece;
        count -= piece;
    }
    return true;
}

bool PlatDigestFinish(PLATDIGEST* digest, unsigned char* out)
{
    if (!digest || !out || Of(digest)->begun != DIGEST_BEGUN) return false;
    bool done = g_cng.finishHash(Of(digest)->hash, out, PLAT_DIGEST_SIZE, 0) == 0;
    PlatDigestEnd(digest);
    return done;
}

void PlatDigestEnd(PLATDIGEST* digest)
{
    if (!digest || Of(digest)->begun != DIGEST_BEGUN) return;
    g_cng.destroyHash(Of(digest)->hash);
    Of(digest)->begun = 0;
    Of(digest)->hash = nullptr;
}

// ---- Signatures: keys through CryptoAPI, ECDSA through CNG ----
// crypt32.dll reads the key file's PEM and DER and the signature's DER; bcrypt.dll checks the
// signature. Both come from the system folder when first needed, so that a Windows lacking a
// call still runs the program: it then reads no key and verifies nothing. Private keys stay
// with the Linux build, which signs: CryptoAPI cannot read them on every system this build
// runs on (Wine), so this build neither loads nor makes one.

namespace {

typedef BOOL(WINAPI* STRINGTOBINARY)(LPCSTR, DWORD, DWORD, BYTE*, DWORD*, DWORD*, DWORD*);
typedef BOOL(WINAPI* DECODEOBJECT)(DWORD, LPCSTR, const BYTE*, DWORD, DWORD, PCRYPT_DECODE_PARA, void*, DWORD*);
typedef BOOL(WINAPI* IMPORTPUBLICKEYINFO)(DWORD, PCERT_PUBLIC_KEY_INFO, DWORD, void*, void**);
typedef LONG(WINAPI* IMPORTKEYPAIR)(void*, void*, LPCWSTR, void**, PUCHAR, ULONG, ULONG);
typedef LONG(WINAPI* EXPORTKEY)(void*, void*, LPCWSTR, PUCHAR, ULONG, ULONG*, ULONG);
typedef LONG(WINAPI* VERIFYSIGNATURE)(void*, void*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG);
typedef LONG(WINAPI* DESTROYKEY)(void*);

struct SIGNING {
    bool tried;
    void* provider;  // CNG's ECDSA on P-256; set once every call below is there
    STRINGTOBINARY stringToBinary;
    DECODEOBJECT decodeObject;
    IMPORTPUBLICKEYINFO importPublicKeyInfo;  // Windows 7 on; without it the point is taken by hand
    IMPORTKEYPAIR importKeyPair;
    EXPORTKEY exportKey;
    VERIFYSIGNATURE verifySignature;
    DESTROYKEY destroyKey;
};
SIGNING g_signing;

bool LoadSigning()
{
    if (g_signing.tried) return g_signing.provider != nullptr;
    g_signing.tried = true;
    HMODULE crypt = SystemModule(L"crypt32.dll");
    HMODULE cng = SystemModule(L"bcrypt.dll");
    if (!crypt || !cng) return false;
    g_signing.stringToBinary = Entry<STRINGTOBINARY>(crypt, "CryptStringToBinaryA");
    g_signing.decodeObject = Entry<DECODEOBJECT>(crypt, "CryptDecodeObjectEx");
    g_signing.importPublicKeyInfo = Entry<IMPORTPUBLICKEYINFO>(crypt, "CryptImportPublicKeyInfoEx2");
    OPENPROVIDER open = Entry<OPENPROVIDER>(cng, "BCryptOpenAlgorithmProvider");
    g_signing.importKeyPair = Entry<IMPORTKEYPAIR>(cng, "BCryptImportKeyPair");
    g_signing.exportKey = Entry<EXPORTKEY>(cng, "BCryptExportKey");
    g_signing.verifySignature = Entry<VERIFYSIGNATURE>(cng, "BCryptVerifySignature");
    g_signing.destroyKey = Entry<DESTROYKEY>(cng, "BCryptDestroyKey");
    if (!g_signing.stringToBinary || !g_signing.decodeObject || !open || !g_signing.importKeyPair ||
        !g_signing.exportKey || !g_signing.verifySignature || !g_signing.destroyKey)
        return false;
    void* provider = nullptr;
    if (open(&provider, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0) != 0) return false;
    g_signing.provider = provider;
    return true;
}

enum { COORDINATE_SIZE = PLAT_POINT_SIZE / 2, KEY_FILE_LIMIT = 16 * 1024 };

// A P-256 public key as CNG takes and gives it: the header, then X and Y.
struct ECCPUBLICBLOB {
    BCRYPT_ECCKEY_BLOB header;
    unsigned char point[PLAT_POINT_SIZE];
};
static_assert(sizeof(ECCPUBLICBLOB) == sizeof(BCRYPT_ECCKEY_BLOB) + PLAT_POINT_SIZE, "the blob has no padding");

// The curve's name in the key's algorithm parameters: the DER of the object identifier
// 1.2.840.10045.3.1.7 (szOID_ECC_CURVE_P256).
const unsigned char P256Parameters[] = {0x06, 0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07};

// CNG's key for a point (X, Y), or null when CNG takes it for no point of P-256.
void* KeyOfPoint(const unsigned char* point)
{
    ECCPUBLICBLOB blob;
    blob.header.dwMagic = BCRYPT_ECDSA_PUBLIC_P256_MAGIC;
    blob.header.cbKey = COORDINATE_SIZE;
    memcpy(blob.point, point, PLAT_POINT_SIZE);
    void* key = nullptr;
    if (g_signing.importKeyPair(g_signing.provider, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key,
                                reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0) != 0)
        return nullptr;
    return key;
}

// The point of a SubjectPublicKeyInfo already found to name P-256, into point.
bool PointOfInfo(CERT_PUBLIC_KEY_INFO* info, unsigned char* point)
{
    if (!g_signing.importPublicKeyInfo) {
        // The uncompressed form alone, 0x04 then X and Y, which CNG must take as a key.
        const CRYPT_BIT_BLOB& bits = info->PublicKey;
        if (bits.cbData != 1 + PLAT_POINT_SIZE || bits.cUnusedBits != 0 || bits.pbData[0] != 0x04) return false;
        void* key = KeyOfPoint(bits.pbData + 1);
        if (!key) return false;
        g_signing.destroyKey(key);
        memcpy(point, bits.pbData + 1, PLAT_POINT_SIZE);
        return true;
    }
    void* key = nullptr;
    if (!g_signing.importPublicKeyInfo(X509_ASN_ENCODING, info, CRYPT_OID_INFO_PUBKEY_SIGN_KEY_FLAG, nullptr, &key))
        return false;
    ECCPUBLICBLOB blob;
    ULONG size = 0;
    const bool exported = g_signing.exportKey(key, nullptr, BCRYPT_ECCPUBLIC_BLOB, reinterpret_cast<PUCHAR>(&blob),
                                              sizeof blob, &size, 0) == 0;
    g_signing.destroyKey(key);
    // The key comes back as one for ECDSA, or for ECDH where the system maps the algorithm so:
    // either way the same point on P-256.
    const ULONG magic = blob.header.dwMagic;
    if (!exported || size != sizeof blob ||
        (magic != BCRYPT_ECDSA_PUBLIC_P256_MAGIC && magic != BCRYPT_ECDH_PUBLIC_P256_MAGIC) ||
        blob.header.cbKey != COORDINATE_SIZE)
        return false;
    memcpy(point, blob.point, PLAT_POINT_SIZE);
    return true;
}

// Reads at most KEY_FILE_LIMIT bytes of a plain file into text (room for one more and the
// terminating zero), never through a link at its name; *tooLong when there was more.
bool ReadKeyFile(const char* path, char* text, DWORD* size, bool* tooLong)
{
    if (!path) return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION information;
    const bool read = GetFileInformationByHandle(file, &information) &&
                      (information.dwFileAttributes & LINK_OR_FOLDER) == 0 &&
                      ReadFile(file, text, KEY_FILE_LIMIT + 1, size, nullptr);
    CloseHandle(file);
    if (!read) return false;
    *tooLong = *size > KEY_FILE_LIMIT;
    text[*size] = '\0';
    return true;
}

// r or s as CryptoAPI gives it (least significant byte first) into COORDINATE_SIZE bytes,
// most significant first; false when it needs more.
bool BigEndian(const CRYPT_UINT_BLOB& value, unsigned char* out)
{
    DWORD length = value.cbData;
    while (length > 0 && value.pbData[length - 1] == 0) --length;
    if (length > COORDINATE_SIZE) return false;
    memset(out, 0, COORDINATE_SIZE);
    for (DWORD i = 0; i < length; ++i) out[COORDINATE_SIZE - 1 - i] = value.pbData[i];
    return true;
}

// The DER form of the signature r, s (COORDINATE_SIZE bytes each, most significant first)
// into out, PLAT_SIGNATURE_LIMIT bytes of room; its length.
size_t SignatureDer(const unsigned char* rs, unsigned char* out)
{
    size_t at = 2;
    for (int i = 0; i < 2; ++i) {
        const unsigned char* value = rs + i * COORDINATE_SIZE;
        size_t skip = 0;
        while (skip + 1 < COORDINATE_SIZE && value[skip] == 0) ++skip;
        const size_t length = COORDINATE_SIZE - skip;
        const bool sign = (value[skip] & 0x80) != 0;  // a zero ahead keeps the INTEGER positive
        out[at++] = 0x02;
        out[at++] = static_cast<unsigned char>(length + (sign ? 1 : 0));
        if (sign) out[at++] = 0;
        memcpy(out + at, value + skip, length);
        at += length;
    }
    out[0] = 0x30;
    out[1] = static_cast<unsigned char>(at - 2);
    return at;
}

// The signature's r and s, COORDINATE_SIZE bytes each, most significant first, as CNG checks
// them. CryptoAPI reads BER as well, which spells one signature several ways; only its DER
// spelling is taken, as the Linux build takes it.
bool SignatureValues(const unsigned char* signature, size_t length, unsigned char* rs)
{
    CERT_ECC_SIGNATURE* values = nullptr;
    DWORD size = 0;
    if (!g_signing.decodeObject(X509_ASN_ENCODING, X509_ECC_SIGNATURE, signature, static_cast<DWORD>(length),
                                CRYPT_DECODE_ALLOC_FLAG, nullptr, &values, &size))
        return false;
    const bool taken = BigEndian(values->r, rs) && BigEndian(values->s, rs + COORDINATE_SIZE);
    LocalFree(values);
    unsigned char der[PLAT_SIGNATURE_LIMIT];
    return taken && SignatureDer(rs, der) == length && memcmp(der, signature, length) == 0;
}

}  // namespace

PLATKEYRESULT PlatReadPublicKey(const char* path, PLATPUBLICKEY* key)
{
    if (!key) return PLAT_KEY_WRONG;
    memset(key, 0, sizeof *key);
    char text[KEY_FILE_LIMIT + 2];
    DWORD size = 0;
    bool tooLong = false;
    if (!ReadKeyFile(path, text, &size, &tooLong)) return PLAT_KEY_UNREADABLE;
    if (!LoadSigning()) return PLAT_KEY_UNSUPPORTED;
    // The first PEM block of its kind, wherever it stands in the file.
    const char* begin = tooLong ? nullptr : strstr(text, "-----BEGIN PUBLIC KEY-----");
    BYTE der[KEY_FILE_LIMIT];
    DWORD derSize = sizeof der;
    if (!begin ||
        !g_signing.stringToBinary(begin, static_cast<DWORD>(text + size - begin), CRYPT_STRING_BASE64HEADER, der,
                                  &derSize, nullptr, nullptr))
        return PLAT_KEY_WRONG;
    CERT_PUBLIC_KEY_INFO* info = nullptr;
    DWORD infoSize = 0;
    if (!g_signing.decodeObject(X509_ASN_ENCODING, X509_PUBLIC_KEY_INFO, der, derSize, CRYPT_DECODE_ALLOC_FLAG,
                                nullptr, &info, &infoSize))
        return PLAT_KEY_WRONG;
    const CRYPT_OBJID_BLOB& parameters = info->Algorithm.Parameters;
    const bool p256 = info->Algorithm.pszObjId && strcmp(info->Algorithm.pszObjId, szOID_ECC_PUBLIC_KEY) == 0 &&
                      parameters.cbData == sizeof P256Parameters &&
                      memcmp(parameters.pbData, P256Parameters, sizeof P256Parameters) == 0 &&
                      PointOfInfo(info, key->point);
    LocalFree(info);
    if (!p256) memset(key, 0, sizeof *key);
    return p256 ? PLAT_KEY_DONE : PLAT_KEY_WRONG;
}

bool PlatVerifyDigest(const PLATPUBLICKEY* key, const unsigned char* digest, const unsigned char* signature,
                      size_t length)
{
    unsigned char rs[2 * COORDINATE_SIZE];
    if (!key || !digest || !signature || length == 0 || length > PLAT_SIGNATURE_LIMIT || !LoadSigning() ||
        !SignatureValues(signature, length, rs))
        return false;
    void* publicKey = KeyOfPoint(key->point);
    if (!publicKey) return false;
    const bool verified = g_signing.verifySignature(publicKey, nullptr, const_cast<PUCHAR>(digest), PLAT_DIGEST_SIZE,
                                                    rs, sizeof rs, 0) == 0;
    g_signing.destroyKey(publicKey);
    return verified;
}

PLATKEYRESULT PlatLoadSigner(const char*, PLATSIGNER* signer)
{
    if (signer) memset(signer, 0, sizeof *signer);
    return PLAT_KEY_UNSUPPORTED;
}

bool PlatSignDigest(const PLATSIGNER*, const unsigned char*, unsigned char*, size_t*) { return false; }

void PlatReleaseSigner(PLATSIGNER* signer)
{
    if (signer) memset(signer, 0, sizeof *signer);
}

PLATKEYRESULT PlatMakeKeyPair(const char*, const char*, PLATPUBLICKEY* key)
{
    if (key) memset(key, 0, sizeof *key);
    return PLAT_KEY_UNSUPPORTED;
}

// ---- Entry ----

// DLLs are looked up in the system folder only, never beside the program: an updater started
// from a download folder with administrator rights must not load a DLL planted there.
// SetDefaultDllDirectories is missing on Windows 7 without its update; then the program's
// folder's fallback, the current folder, is taken out of the search at least.
static void RestrictDllSearch()
{
    typedef BOOL(WINAPI * SETDEFAULTDLLDIRECTORIES)(DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    SETDEFAULTDLLDIRECTORIES setDefault =
        kernel ? reinterpret_cast<SETDEFAULTDLLDIRECTORIES>(
                     reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetDefaultDllDirectories")))
               : nullptr;
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) SetDllDirectoryA("");
}

// An argument as Windows split it (CommandLineToArgvW), in the ANSI code page that the
// program's file functions take, in a new block. An argument the code page cannot spell (a
// folder named in another alphabet) is given by its short name where the file system has one
// ("-switch=PATH": the path's); where it has none, *held is false and the block holds only the
// argument's plain ASCII start up to its '=', enough to name the switch it belongs to.
static char* NarrowArgument(const wchar_t* wide, bool* held)
{
    // A system whose ANSI code page is UTF-8 spells everything, and takes no lossiness flag.
    const bool utf8 = GetACP() == CP_UTF8;
    auto convert = [utf8](const wchar_t* text, bool* lossy) -> char* {
        BOOL lost = FALSE;
        const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
        const int n = WideCharToMultiByte(CP_ACP, flags, text, -1, nullptr, 0, nullptr, utf8 ? nullptr : &lost);
        char* out = n > 0 ? static_cast<char*>(malloc(static_cast<size_t>(n))) : nullptr;
        if (out && WideCharToMultiByte(CP_ACP, flags, text, -1, out, n, nullptr, utf8 ? nullptr : &lost) != n) lost = TRUE;
        *lossy = lost != FALSE;
        return out;
    };
    *held = true;
    bool lossy = false;
    char* text = convert(wide, &lossy);
    if (!text || !lossy) return text;
    free(text);
    const wchar_t* equals = wcschr(wide, L'=');
    const wchar_t* path = equals ? equals + 1 : wide;
    static wchar_t shortPath[WIDE_PATH_SIZE], joined[WIDE_PATH_SIZE];
    const DWORD length = GetShortPathNameW(path, shortPath, WIDE_PATH_SIZE);
    const size_t head = static_cast<size_t>(path - wide);
    if (length > 0 && length < WIDE_PATH_SIZE && head + length + 1 <= WIDE_PATH_SIZE) {
        memcpy(joined, wide, head * sizeof(wchar_t));
        memcpy(joined + head, shortPath, (length + 1) * sizeof(wchar_t));
        text = convert(joined, &lossy);
        if (!text || !lossy) return text;
        free(text);
    }
    *held = false;
    size_t keep = 0;
    while (wide[keep] && wide[keep] != L'=' && wide[keep] < 0x80) ++keep;
    text = static_cast<char*>(malloc(keep + 1));
    for (size_t i = 0; text && i < keep; ++i) text[i] = static_cast<char>(wide[i]);
    if (text) text[keep] = '\0';
    return text;
}

// Windows 10 and later can refuse, for this process, the redirections a user without rights
// can make (a mount point or symbolic link planted where the elevated run goes). Older
// Windows and Wine lack the policy or ignore it; the run's own link checks hold there.
static void RefuseRedirections()
{
    typedef BOOL(WINAPI * SETPROCESSMITIGATIONPOLICY)(int, void*, SIZE_T);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    SETPROCESSMITIGATIONPOLICY setPolicy =
        kernel ? reinterpret_cast<SETPROCESSMITIGATIONPOLICY>(
                     reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetProcessMitigationPolicy")))
               : nullptr;
    if (!setPolicy) return;
    const int ProcessRedirectionTrustPolicy = 16;  // PROCESS_MITIGATION_POLICY's value
    DWORD flags = 1;                               // EnforceRedirectionTrust
    setPolicy(ProcessRedirectionTrustPolicy, &flags, sizeof flags);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int)
{
    RestrictDllSearch();
    RefuseRedirections();
    // The arguments as Windows splits them, as many and as long as the command line holds.
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    const int argc = wide && count > 1 ? count - 1 : 0;
    const char** arguments = static_cast<const char**>(calloc(static_cast<size_t>(argc) + 1, sizeof(const char*)));
    uint8_t* unheld = static_cast<uint8_t*>(calloc(static_cast<size_t>(argc) + 1, 1));
    bool read = wide && arguments && unheld;
    for (int i = 0; read && i < argc; ++i) {
        bool held = true;
        arguments[i] = NarrowArgument(wide[i + 1], &held);
        unheld[i] = !held;
        read = arguments[i] != nullptr;
    }
    // The copy started for administrator rights opens its way back before anything else.
    if (wide && count > 1 && wcsncmp(wide[1], ElevatedSwitchW, ElevatedSwitchLength) == 0 &&
        (wide[1][ElevatedSwitchLength] == L'\0' || wide[1][ElevatedSwitchLength] == L'=')) {
        g_elevatedCopy = true;
        OpenHandBack(wide[1]);
    }
    if (wide) LocalFree(wide);
    // -1: the arguments could not be read (no memory), which the entry refuses.
    const int status = RunProgramWithArguments(instance, commandLine, read ? argc : -1, arguments, unheld);
    for (int i = 0; arguments && i < argc; ++i) free(const_cast<char*>(arguments[i]));
    free(arguments);
    free(unheld);
    return status;
}
