// The wizard's pages: their numbers, the slots their widgets take, and the table that says,
// for each page, how it is laid out, what it says and what its buttons do.
#ifndef KV_PAGES_H
#define KV_PAGES_H

#include <cstdint>

enum {
    PAGE_LANGUAGE = 0,
    PAGE_NOT_FOUND = 1,
    PAGE_VERSIONS = 2,
    PAGE_INSTALLING = 3,
    PAGE_COMPLETED = 4,
    PAGE_SOURCE_MISSING = 5,
    PAGE_INSTALL_CORRUPT = 6,
    PAGE_QUICKSTART = 7,
    PAGE_LOCATION = 8,
    PAGE_WRITE_FAILED = 9,
    PAGE_INCOMPATIBLE = 10,
    PAGE_COUNT = 11
};

// The widget slots of a page.
enum {
    SLOT_CORNER_EXIT = 0,   // the Exit button in the corner of every page
    SLOT_FRAME = 1,         // the page's raised frame (on page 0, the first language)
    SLOT_FIRST_LANGUAGE = 1,
    SLOT_PANEL = 2,         // the sunken panel, the location's field or the progress bar
    SLOT_OTHER_BUTTON = 3,  // the row button that Enter does not press
    SLOT_ENTER_BUTTON = 4,  // the row button that Enter presses
    SLOT_FIRST_TEXT = 5     // labels and wrapped lines, to the last slot
};

// Widget colours.
enum : unsigned short {
    COLOUR_FACE = 0x6739,
    COLOUR_LIGHT = 0x7FFF,
    COLOUR_DARK = 0x2108,
    COLOUR_HEADING = 0xFFE0,
    COLOUR_VERSION = 0x001F
};

// Widget text is drawn in font 1; the heading in fonts 5 and 2.
enum { FONT_WIDGET = 1, FONT_HEADING = 5, FONT_SUBHEADING = 2, WRAP_LINE_STEP = 17 };

// How a page is built.
enum PAGEFORM {
    FORM_LANGUAGES,  // a button for each language, centred
    FORM_FRAMED,     // the raised frame with a sunken panel, two row buttons and its texts
    FORM_PROGRESS,   // the heading "updating" over a frame with the progress bar
    FORM_LOCATION    // the raised frame with the location's field, two row buttons and its texts
};

// Texts a page shows besides the catalogue's messages (which are 0 and up).
enum {
    TEXT_NONE = -1,
    TEXT_INSTALLED_VERSION = -2,  // the version found in the record
    TEXT_UPDATE_VERSION = -3,     // the version this update installs
    TEXT_RUN_FAILED = -4          // the install run's failure: not written, or not restored
};

// A row button: its message, where it stands, and what it does (KIND_…, with the page a
// KIND_GOTO goes to). A message of TEXT_NONE: no button.
struct PAGEBUTTON {
    int16_t message;
    uint8_t left;  // the left place of the row; else the right one
    int32_t kind;
    int32_t id;
};

// A text of a page: a label at a place in the frame, or a wrapped paragraph.
struct PAGETEXT {
    int16_t text;  // a message, or TEXT_…
    int16_t x;     // from the frame's left edge (a paragraph: from the panel's)
    int16_t y;     // from the frame's top edge
    uint8_t version;  // drawn in the version's colour
};

enum { PAGE_TEXTS = 5 };

struct PAGE {
    uint8_t form;          // PAGEFORM
    uint8_t enterPresses;  // Enter presses the button in SLOT_ENTER_BUTTON
    PAGEBUTTON other;      // SLOT_OTHER_BUTTON
    PAGEBUTTON enter;      // SLOT_ENTER_BUTTON
    uint8_t paragraphs;    // the texts are paragraphs wrapped one after another, not labels
    PAGETEXT texts[PAGE_TEXTS];  // up to the first with TEXT_NONE
};

extern const PAGE Pages[PAGE_COUNT];

#endif
