#include "gfx/bfio.h"
#include "gfx/screen.h"

SHELLSTATE g_shell = {};

namespace {

// The longest idle sleep: a safety net should an event ever fail to wake the loop.
const uint32_t IdleWaitMs = 250;

}  // namespace

void ShowMessage(const char* caption, const char* text, PLATBOX weight)
{
    PlatMessageBox(caption, text, weight);
}

BFIO::BFIO()
{
    if (g_shell.bfio) {
        ShowMessage("Error", "Second BFIO class declared.");
        PlatExitProcess(-1);
    }
    g_shell.bfio = this;
}

BFIO::~BFIO()
{
    CloseGraphics();
    if (g_shell.bfio == this) g_shell.bfio = nullptr;
}

bool BFIO::Idle() const
{
    return false;
}

bool BFIO::MayEndSession(PLATWINDOW) { return true; }

void BFIO::EndSession(PLATWINDOW, bool) {}

void BFIO::Poll()
{
    // The last pass handled no message, showed nothing and left nothing to show, and the
    // application has nothing to go on with: until an event comes, another pass would do the
    // same nothing again.
    if (!g_shell.activity && !FrameChanged() && Idle()) PlatWaitForEvents(IdleWaitMs);
    g_shell.activity = 0;
    PlatPumpEvents();
    if (FrameChanged()) g_shell.activity = 1;
    Present();
}

void BFIO::SetTitle(const char* text)
{
    if (g_gfx.window) PlatSetWindowText(g_gfx.window, text);
}

const char* BFIO::CommandLine() const
{
    return g_shell.commandLine;
}
