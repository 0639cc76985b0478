// The update wizard: the application object and the shared state of the wizard's pages
// and the install run.
#ifndef KV_WIZARD_H
#define KV_WIZARD_H

#include "gfx/bfio.h"
#include "gfx/input.h"
#include "engine/package.h"
#include "engine/update.h"
#include "wizard/application.h"
#include "wizard/button.h"

#include <cstdint>

enum { BUTTON_SLOTS = 10 };

class WIZARD final : public BFIO {
public:
    WIZARD();
    ~WIZARD();
    void Render() override;
    bool Update() override;
    // The last Update changed nothing and no install run is stepping on: the wizard waits
    // for the player. (A press made without a click, as of a single language, is a change of
    // the Update or the repaint that made it, and acts at the next Update.)
    bool Idle() const override;
    // A logoff or shutdown while the install run is at work (page 3) is asked to wait; when it
    // comes all the same, the run is put back (or, once the new version is recorded,
    // finished) before the window's answer, and the wizard ends.
    bool MayEndSession(PLATWINDOW window) override;
    void EndSession(PLATWINDOW window, bool ending) override;

    // ---- Widgets ----
    BUTTON* AddButton(int16_t x, int16_t y, int16_t width, int16_t height, const char* text, int32_t kind,
                      int32_t id, uint16_t colour);
    void DrawButton(BUTTON* button);
    bool ButtonClicked(BUTTON* button);
    void WrapText(int16_t* slot, int16_t left, int16_t* top, int16_t limit, const char* paragraph);
    // Puts a widget into a slot, releasing the one it held; a null widget empties the slot.
    void SetSlot(int slot, BUTTON* button);

    // True in the copy started for administrator rights (its command line has the switch).
    bool ElevatedCopy() const;

    // ---- Controller ----
    // Shows another page: sets it and draws it at once.
    void SetPage(int16_t newPage);
    // Reads the installation record and looks for the game's executable: the page that
    // follows a language choice (2 when found, 1 when not).
    int16_t FindInstallation();
    // One key on page 8: Backspace takes the last character off the typed location, a
    // printable character (32 to 127) is added while the location has fewer than 199 and
    // still fits its field; anything else changes nothing.
    void EditLocation(char character, int32_t key);

    // ---- Install run ----
    // One step of the run on page 3: the checks, one file, or the finish. `installIndex` is
    // the number of steps done.
    void InstallStep();
    // Deletes the installation's quick-start files (true), or tells whether there are any.
    bool DeleteQuickStarts(bool deleteFiles);

    // ---- Where a page's parts stand ----
    // The quantities every page is laid out by, from the screen's size and two font heights.
    struct GEOMETRY {
        int W, Ht;  // the screen
        int H;      // the heading's height
        int BW, BH, BX, BY;  // the frame
        int RY;              // the row of buttons
        int LeftX() const { return BX + BW - 180; }
        int RightX() const { return BX + BW - 90; }
    };
    GEOMETRY Geometry() const;
    // The working box of the page: the progress bar's frame on page 3, the location's field on
    // page 8 (where the run and the typing use them); else the frame.
    struct BOX {
        int16_t x, y, width;
    };
    BOX WorkingBox() const;

    int16_t page;
    int16_t shownPage;
    int16_t installIndex;
    char installedVersion[TEXT_SIZE];
    char location[TEXT_SIZE];
    MOUSE* mouse;
    KEYBOARD* keyboard;
    uint8_t quit;
    int32_t language;
    BUTTON* buttons[BUTTON_SLOTS];
    // Lines of wrapped paragraphs that found no slot and were not drawn: WrapText adds them,
    // Render starts from 0 (kvatlas reports a page that has any).
    int32_t droppedLines;
    // The files the install run replaces (the update's table; tests give their own).
    const FILEENTRY* fileTable;
    // The update of the install run: started on page 3, over once the new version is
    // recorded or everything was put back.
    UPDATE update;
    // 1 in the copy started for administrator rights.
    uint8_t elevatedCopy;
    // 1 when the last Update changed no page, widget state, input latch or text, and did not
    // quit.
    uint8_t unchanged;

private:
    void Act(int32_t kind, int32_t id);
};

#endif
