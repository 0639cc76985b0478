// BFIO: the base of the windowed application (the window, its frame buffer, lines, boxes,
// ramps and bitmap fonts; the functions are in bfio.cpp, screen.cpp, draw.cpp and font.cpp),
// and the process-wide shell state the entry and the window procedure share.
//
// There is only ever one BFIO; the window, frame buffer, fonts and input latches are
// process-wide state that belongs to it. The entry makes the wizard through
// CreateApplication (wizard/application.h) for the wizard's run only and drives it through
// the two virtual operations; the windowless runs never make one.
#ifndef KV_BFIO_H
#define KV_BFIO_H

#include "platform/platform.h"

#include <cstdint>

class FOLDER;
struct FONT;

class BFIO {
public:
    BFIO();
    // Not virtual: the application is destroyed through its own type.
    ~BFIO();

    virtual void Render() = 0;
    virtual bool Update() = 0;
    // True when nothing can change until the next window event: the last Update changed
    // nothing, and the application has no work of its own to go on with. Only then may the
    // run loop sleep until an event comes. An application that does not say is never idle.
    virtual bool Idle() const;
    // The session is ending (logoff, restart, shutdown). MayEndSession answers the system's
    // question (WM_QUERYENDSESSION): false asks it to wait, with a reason shown through
    // PlatBlockShutdown on window. EndSession(true) is the end itself (WM_ENDSESSION): what
    // must be left whole is made whole before it returns, since the process may be ended as
    // soon as it has; EndSession(false) says the session goes on after all. By default the
    // application lets the session end and has nothing to do.
    virtual bool MayEndSession(PLATWINDOW window);
    virtual void EndSession(PLATWINDOW window, bool ending);

    // Sleep until the next window event when the last pass was idle, then handle every
    // waiting window message and show what changed.
    void Poll();
    void SetTitle(const char* text);
    const char* CommandLine() const;

    // ---- Window and frame buffer ----
    int32_t OpenGraphics(int16_t width, int16_t height, const char* title, bool maximise, FOLDER* folder,
                         int16_t minHeight, int16_t maxHeight, int16_t minWidth, int16_t maxWidth);
    void CloseGraphics();
    bool GraphicsReady() const;
    int16_t ScreenWidth() const;
    int16_t ScreenHeight() const;
    void Present();
    int32_t AllocateScreen(int16_t width, int16_t height);
    void ClampAndMark(int16_t& x1, int16_t& y1, int16_t& x2, int16_t& y2);

    // ---- Lines, boxes and colour ramps ----
    int32_t Line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t style, uint16_t colour);
    int32_t Box(int16_t x1, int16_t y1, int16_t x2, int16_t y2, int32_t flags, uint16_t colour, uint16_t colour2);
    static uint16_t Shade(uint16_t colour, int16_t percent, bool rgb565);

    // ---- Bitmap fonts ----
    int32_t LoadFont(FOLDER* folder, int32_t index);
    void FreeFont(int32_t index);
    int32_t FontHeight(int32_t index) const;
    int32_t TextWidth(int32_t index, const char* text) const;
    int32_t CharGap(int32_t index, const char* text, int32_t position) const;
    int32_t Text(int16_t x, int16_t y, int32_t index, uint16_t colour, const char* text);

protected:
    BFIO(const BFIO&) = delete;
    BFIO& operator=(const BFIO&) = delete;
};

// Shell state, one copy per process.
struct SHELLSTATE {
    PLATINSTANCE instance;
    const char* commandLine;
    BFIO* bfio;              // the registered BFIO, or null
    uint8_t running;         // 1 while the run loop owns the application
    uint8_t closeRequested;  // set by WM_CLOSE, never cleared
    uint8_t inPaint;         // 1 while WM_PAINT is rendering
    int exitStatus;          // what the entry returns; 0 unless the application sets it
    int argc;                // the arguments after the program's name
    const char* const* argv;
    uint8_t elevatedCopy;    // 1 in the copy started for administrator rights
    // 1 when the window procedure handled a message, or Present showed a change, since the
    // last Poll began handling messages: the pass was not idle.
    uint8_t activity;
};
extern SHELLSTATE g_shell;

// A modal box with one OK button and the icon of its weight, owned by the window while there
// is one.
void ShowMessage(const char* caption, const char* text, PLATBOX weight = PLAT_BOX_ERROR);


#endif
