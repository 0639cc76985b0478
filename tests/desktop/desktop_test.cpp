// The Linux desktop backend's own services: the file-backed registry store and the POSIX
// file operations, in temporary folders; the translation of SDL's events, keys and texts into
// what the program gets on Windows; the pictures compiled into the program; and the window
// calls when there is no display.
#include "platform/desktop/res_images.h"
#include "platform/desktop/sdl_translate.h"
#include "platform/platform.h"
#include "support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The backend calls into the core only through these; nothing here runs them.
intptr_t WindowProcedure(PLATWINDOW, uint32_t, uintptr_t, intptr_t) { return 0; }
int RunProgram(PLATINSTANCE, const char*) { return 0; }

namespace {

const char* const Key = "Software\\Brightfold Ltd\\Kickvale 99-00";

class DesktopTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("KVUPDATE_REGISTRY", (dir.Path() + "/store").c_str(), 1); }
    void TearDown() override { unsetenv("KVUPDATE_REGISTRY"); }
    TEMPDIR dir;
};

// Creates a key, writes one text value, then checks the value both as the file it becomes on disk
// and through the query call, including the buffer-capacity limits.
TEST_F(DesktopTest, RegistryStoreKeepsTextValuesUnderTheKeyPath)
{
    PLATKEY key = nullptr;
    // Opening does not create: before PlatRegCreateKey runs, there is no folder for the key, so
    // the open fails.
    EXPECT_FALSE(PlatRegOpenKey(Key, KEY_QUERY_VALUE, &key)) << "the key does not exist yet";
    ASSERT_TRUE(PlatRegCreateKey(Key, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &key));
    EXPECT_TRUE(PlatRegSetValue(key, "Version", "Version 3.72 (ENG)"));
    PlatRegCloseKey(key);

    std::string stored;
    // Each backslash-separated part of the key becomes one folder level under the store, and each
    // value becomes a file named after it in the key's folder.
    ASSERT_TRUE(ReadFileBytes(dir.Path() + "/store/Software/Brightfold Ltd/Kickvale 99-00/Version", &stored));
    // 18 characters plus the terminating zero make 19 bytes; the length constructor keeps the
    // zero, which a plain literal would drop.
    EXPECT_EQ(stored, std::string("Version 3.72 (ENG)\0", 19)) << "stored with its terminating zero";

    ASSERT_TRUE(PlatRegOpenKey(Key, KEY_QUERY_VALUE, &key));
    char buffer[200];
    // size goes in as the buffer's capacity and comes out as the number of bytes read.
    uint32_t size = sizeof buffer;
    ASSERT_TRUE(PlatRegQueryValue(key, "Version", buffer, &size));
    // The count includes the terminating zero, matching the 19 bytes in the file.
    EXPECT_EQ(size, 19u);
    EXPECT_STREQ(buffer, "Version 3.72 (ENG)");
    size = sizeof buffer;
    EXPECT_FALSE(PlatRegQueryValue(key, "Location", buffer, &size)) << "a missing value";

    // A value longer than the buffer is not read (and not cut).
    std::string longValue(250, 'x');
    EXPECT_TRUE(PlatRegSetValue(key, "Location", longValue.c_str()));
    size = sizeof buffer;
    // The query fails rather than filling the buffer with a cut-off prefix.
    EXPECT_FALSE(PlatRegQueryValue(key, "Location", buffer, &size));
    // Exactly the capacity fits.
    std::string exact(199, 'y');
    EXPECT_TRUE(PlatRegSetValue(key, "Location", exact.c_str()));
    size = sizeof buffer;
    EXPECT_TRUE(PlatRegQueryValue(key, "Location", buffer, &size));
    // The returned size equals the capacity: the zero is counted here as well.
    EXPECT_EQ(size, 200u);
    PlatRegCloseKey(key);
}

TEST_F(DesktopTest, ReadOnlyKeyOpensForReadingOnly)
{
    PLATKEY key = nullptr;
    ASSERT_TRUE(PlatRegCreateKey(Key, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &key));
    EXPECT_TRUE(PlatRegSetValue(key, "Version", "Version 3.72 (ENG)"));
    PlatRegCloseKey(key);
    // A key the user may only read, as an installation made by another user leaves it.
    const std::string folder = dir.Path() + "/store/Software/Brightfold Ltd/Kickvale 99-00";
    // 0555 removes the folder's write permission for everyone, while its value files can still be
    // opened for reading.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    ASSERT_TRUE(PlatRegOpenKey(Key, KEY_QUERY_VALUE, &key));
    char buffer[200];
    uint32_t size = sizeof buffer;
    EXPECT_TRUE(PlatRegQueryValue(key, "Version", buffer, &size));
    PlatRegCloseKey(key);
    if (geteuid() != 0) {
        // Root ignores folder modes, so the refusal of a write-access open is checked only for
        // other users.
        EXPECT_FALSE(PlatRegOpenKey(Key, KEY_SET_VALUE, &key)) << "setting needs a writable key";
    }
    // Write permission is restored so that the folder and the file in it can be removed again.
    chmod(folder.c_str(), 0755);
}

TEST_F(DesktopTest, RegistryStoreRefusesPathsThatLeaveIt)
{
    PLATKEY key = nullptr;
    // Each path would reach outside the store: ".." parts climb above it, and a slash inside one
    // part would add a folder level that the backslash split does not see.
    for (const char* path : {"Software\\..\\..\\etc", "Software\\a/b", "..\\x"})
        EXPECT_FALSE(PlatRegCreateKey(path, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &key)) << path;
    ASSERT_TRUE(PlatRegCreateKey(Key, KEY_SET_VALUE | KEY_CREATE_SUB_KEY, &key));
    // A value name becomes a file name in the key's folder, so a slash, an empty name or ".." are
    // refused in the same way.
    for (const char* name : {"../Version", "", ".."}) EXPECT_FALSE(PlatRegSetValue(key, name, "x")) << name;
    PlatRegCloseKey(key);
}

TEST_F(DesktopTest, MoveReplacesOnlyWhenAsked)
{
    ASSERT_TRUE(WriteFileBytes("a", "A"));
    ASSERT_TRUE(WriteFileBytes("b", "B"));
    // With replace false, an existing target stops the move, so b keeps its own bytes.
    EXPECT_FALSE(PlatMoveIn(".", "a", ".", "b", false));
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes("b", &bytes));
    EXPECT_EQ(bytes, "B");
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // Moving into another folder under a new name works, and the old name is gone afterwards.
    EXPECT_TRUE(PlatMoveIn(".", "a", "sub", "c", false));
    EXPECT_FALSE(FileExists("a"));
    // With replace true, the existing b is overwritten by the bytes first written as "A", and the
    // source name disappears.
    EXPECT_TRUE(PlatMoveIn("sub", "c", ".", "b", true));
    ASSERT_TRUE(ReadFileBytes("b", &bytes));
    EXPECT_EQ(bytes, "A");
    EXPECT_FALSE(FileExists("sub/c"));
}

TEST_F(DesktopTest, MakeWritableAndDelete)
{
    ASSERT_TRUE(WriteFileBytes("ro", "x"));
    // 0400 leaves only the owner's read bit.
    chmod("ro", 0400);
    EXPECT_TRUE(PlatMakeWritableIn(".", "ro"));
    struct stat st;
    ASSERT_EQ(stat("ro", &st), 0);
    // The owner's write bit is added to the read bit, giving exactly 0600; group and others still
    // get nothing.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(PlatDeleteIn(".", "ro"));
    // The second delete fails because the name is already gone, and making a missing name writable
    // fails too.
    EXPECT_FALSE(PlatDeleteIn(".", "ro"));
    EXPECT_FALSE(PlatMakeWritableIn(".", "ro"));
}

// Every call on a name inside a folder, against a link at a folder on the way and at the name
// itself: nothing outside is reached, a link at the name is removed as a name, and each call
// works on the plain tree beside it.
TEST_F(DesktopTest, NamesInsideAFolderFollowNoLink)
{
    ASSERT_EQ(mkdir("outside", 0755), 0);
    ASSERT_TRUE(WriteFileBytes("outside/euro.cfg", "outside"));
    // Set-user-ID plus full permissions (04777), so any change made through a link would show up
    // in the mode check near the end.
    chmod("outside/euro.cfg", 04777);
    ASSERT_EQ(mkdir("game", 0755), 0);
    ASSERT_EQ(mkdir("game/data", 0755), 0);
    ASSERT_TRUE(WriteFileBytes("game/data/euro.cfg", "inside"));
    // A link at a folder on the way: game/linked leads to outside.
    ASSERT_EQ(symlink("../outside", "game/linked"), 0);
    // A link at the name itself: game/data/link.cfg points at outside's file.
    ASSERT_EQ(symlink("../../outside/euro.cfg", "game/data/link.cfg"), 0);
    ASSERT_TRUE(WriteFileBytes("game/data/two.cfg", "two"));
    // A hard link gives two.cfg a second name outside the game tree; both names share one inode
    // and one mode.
    ASSERT_EQ(link("game/data/two.cfg", "outside/two.cfg"), 0);
    struct stat st;
    ASSERT_EQ(stat("outside/two.cfg", &st), 0);
    // The whole mode of the outside name is saved, to prove later that no call changed it.
    const mode_t twoMode = st.st_mode;

    // Names here start with a slash, while the plain-tree calls below use none; both forms are
    // taken relative to the folder.
    EXPECT_EQ(PlatFindIn("game", "/data/euro.cfg"), PLAT_FOUND_YES);
    EXPECT_EQ(PlatFindIn("game", "/data/link.cfg"), PLAT_FOUND_YES) << "a link is found as itself";
    EXPECT_EQ(PlatFindIn("game", "/missing/x"), PLAT_FOUND_NO);
    // UNKNOWN rather than YES or NO: the search does not follow a folder link to answer.
    EXPECT_EQ(PlatFindIn("game", "/linked/euro.cfg"), PLAT_FOUND_UNKNOWN);
    // PlatLinkIn is true when the name itself or any folder on the way is a symbolic link.
    EXPECT_FALSE(PlatLinkIn("game", "/data/euro.cfg"));
    EXPECT_TRUE(PlatLinkIn("game", "/linked/euro.cfg"));
    EXPECT_TRUE(PlatLinkIn("game", "/linked"));
    EXPECT_TRUE(PlatLinkIn("game", "/data/link.cfg"));
    // True for two.cfg because it has a second name; euro.cfg has only one.
    EXPECT_TRUE(PlatOtherNamesIn("game", "/data/two.cfg"));
    EXPECT_FALSE(PlatOtherNamesIn("game", "/data/euro.cfg"));

    // Each open is refused when the path passes through a folder link or ends at a link, whether
    // the mode reads or creates.
    EXPECT_EQ(PlatOpenIn("game", "/linked/new.cfg", "w+x"), nullptr);
    EXPECT_EQ(PlatOpenIn("game", "/linked/euro.cfg", "rx"), nullptr);
    EXPECT_EQ(PlatOpenIn("game", "/data/link.cfg", "rx"), nullptr);
    EXPECT_EQ(PlatOpenIn("game", "/data/link.cfg", "w+x"), nullptr);
    EXPECT_EQ(PlatOpenIn("game", "/data/../../outside/new.cfg", "w+x"), nullptr) << "no way up";
    EXPECT_FALSE(PlatMakeWritableIn("game", "/linked/euro.cfg"));
    EXPECT_FALSE(PlatMakeWritableIn("game", "/data/link.cfg"));
    // Since hard links share one mode, changing two.cfg here would also change outside/two.cfg, so
    // the call is refused.
    EXPECT_FALSE(PlatMakeWritableIn("game", "/data/two.cfg")) << "a file with another name";
    EXPECT_FALSE(PlatCopyPermissionsIn("game", "/data/link.cfg", "/data/euro.cfg"));
    // Copying permissions onto two.cfg is refused for the same reason; copying from a link is
    // refused as well.
    EXPECT_FALSE(PlatCopyPermissionsIn("game", "/data/euro.cfg", "/data/two.cfg"));
    EXPECT_FALSE(PlatMoveIn("game", "/data/link.cfg", "game", "/data/moved.cfg", false)) << "a link is not moved";
    EXPECT_FALSE(PlatMoveIn("game", "/data/euro.cfg", "game", "/linked/moved.cfg", false));
    EXPECT_FALSE(PlatDeleteIn("game", "/linked/euro.cfg"));
    // A link name and a path through a folder link both report IN_USE; only the plain file reports
    // FREE.
    EXPECT_EQ(PlatCheckReplaceableIn("game", "/data/link.cfg"), PLAT_FILE_IN_USE);
    EXPECT_EQ(PlatCheckReplaceableIn("game", "/linked/euro.cfg"), PLAT_FILE_IN_USE);
    EXPECT_EQ(PlatCheckReplaceableIn("game", "/data/euro.cfg"), PLAT_FILE_FREE);

    // Deleting link.cfg removes the link itself and leaves the file it points at.
    EXPECT_TRUE(PlatDeleteIn("game", "/data/link.cfg")) << "removed as a name";
    EXPECT_FALSE(PlatLinkIn("game", "/data/link.cfg"));
    std::string bytes;
    // Nothing outside was reached: the target's bytes, its 04777 mode and the second name's saved
    // mode are all unchanged.
    ASSERT_TRUE(ReadFileBytes("outside/euro.cfg", &bytes));
    EXPECT_EQ(bytes, "outside");
    ASSERT_EQ(stat("outside/euro.cfg", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 04777u);
    ASSERT_EQ(stat("outside/two.cfg", &st), 0);
    EXPECT_EQ(st.st_mode, twoMode);
    // None of the refused creates or moves left a new file outside.
    EXPECT_FALSE(FileExists("outside/new.cfg"));
    EXPECT_FALSE(FileExists("outside/moved.cfg"));

    // The plain tree beside the links works as it should.
    FILE* created = PlatOpenIn("game", "data/new.cfg", "w+x");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(PlatCloseFile(created));
    EXPECT_EQ(PlatOpenIn("game", "data/new.cfg", "w+x"), nullptr) << "created only new";
    // Both names are plain files with one name each, so copying permissions and replacing one with
    // the other are allowed.
    EXPECT_TRUE(PlatCopyPermissionsIn("game", "data/euro.cfg", "data/new.cfg"));
    EXPECT_TRUE(PlatMoveIn("game", "data/new.cfg", "game", "data/euro.cfg", true));
}

TEST_F(DesktopTest, WildcardSearchFindsRegularFilesOfOneFolder)
{
    ASSERT_EQ(mkdir("qstart", 0755), 0);
    ASSERT_EQ(mkdir("qstart/dir.qst", 0755), 0);
    // Both the folder dir.qst and the dot-named .hidden.qst match the pattern, yet neither is
    // returned.
    for (const char* f : {"qstart/one.qst", "qstart/two.qst", "qstart/other.txt", "qstart/.hidden.qst"})
        ASSERT_TRUE(WriteFileBytes(f, "q"));
    char name[64];
    std::set<std::string> found;
    // The first call already fills name with one match, and returns null when there is none.
    PLATFIND search = PlatFindFirst("qstart/*.qst", name, sizeof name);
    ASSERT_NE(search, nullptr);
    // A do-while loop, because PlatFindFirst has already delivered the first name.
    do found.insert(name);
    while (PlatFindNext(search, name, sizeof name));
    PlatFindClose(search);
    // Results are compared as a set, since the test relies on no particular order.
    EXPECT_EQ(found, (std::set<std::string>{"one.qst", "two.qst"}));

    EXPECT_EQ(PlatFindFirst("qstart/*.none", name, sizeof name), nullptr);
    EXPECT_EQ(PlatFindFirst("missing/*.qst", name, sizeof name), nullptr);
    char tiny[4];
    // "one.qst" needs 8 bytes with its zero, and the buffer holds 4, so the search fails instead
    // of cutting the name.
    EXPECT_EQ(PlatFindFirst("qstart/*.qst", tiny, sizeof tiny), nullptr) << "names that do not fit are not cut";
}

TEST_F(DesktopTest, CurrentDirectoryMustFit)
{
    char buffer[4096];
    ASSERT_TRUE(PlatGetCurrentDirectory(buffer, sizeof buffer));
    // The fixture's temporary folder is the current directory while the test runs.
    EXPECT_EQ(std::string(buffer), dir.Path());
    char tiny[4];
    // A 4-byte buffer cannot hold the path, so the call fails.
    EXPECT_FALSE(PlatGetCurrentDirectory(tiny, sizeof tiny));
}

// ---- Translation of SDL's events ----

struct MSG3 {
    // The three fields of one translated Windows message; operator== lets whole vectors of them be
    // compared with EXPECT_EQ.
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const MSG3& o) const { return message == o.message && wParam == o.wParam && lParam == o.lParam; }
};

std::ostream& operator<<(std::ostream& out, const MSG3& m)
{
    // Lets gtest print a message on failure, with the message code in hex.
    return out << "{0x" << std::hex << m.message << ", " << std::dec << m.wParam << ", " << m.lParam << "}";
}

// A 640 x 480 window at (192, 144) that has had its first WM_SIZE, no button down.
DESKTOPWINDOWSTATE Window()
{
    // The reported size equals the actual size, so a size change to 640 x 480 produces no new
    // WM_SIZE.
    DESKTOPWINDOWSTATE s;
    s.width = 640;
    s.height = 480;
    s.screenX = 192;
    s.screenY = 144;
    s.maximised = false;
    s.minimised = false;
    s.reportedType = SIZE_RESTORED;
    s.reportedWidth = 640;
    s.reportedHeight = 480;
    s.buttons = 0;
    return s;
}

// Runs one event through DesktopTranslateEvent and copies its first t.count messages; the paint
// flag is passed back only when a pointer is given.
std::vector<MSG3> Translate(const SDL_Event& e, const DESKTOPWINDOWSTATE& state = Window(), bool* paint = nullptr)
{
    DESKTOPTRANSLATION t;
    DesktopTranslateEvent(e, state, &t);
    if (paint) *paint = t.paint;
    std::vector<MSG3> out;
    for (int i = 0; i < t.count; ++i) out.push_back(MSG3{t.messages[i].message, t.messages[i].wParam, t.messages[i].lParam});
    return out;
}

SDL_Event KeyDown(SDL_Keycode key, bool repeat = false)
{
    SDL_Event e;
    // Zeroed so that every field not set here (modifiers, scancode, window) is 0.
    memset(&e, 0, sizeof e);
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = key;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

SDL_Event Text(const char* utf8)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_TEXTINPUT;
    // snprintf stops at the event's fixed-size text array and always ends the text with a zero.
    snprintf(e.text.text, sizeof e.text.text, "%s", utf8);
    return e;
}

SDL_Event WindowEvent(uint8_t which, int data1 = 0, int data2 = 0)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_WINDOWEVENT;
    e.window.event = which;
    e.window.data1 = data1;
    e.window.data2 = data2;
    return e;
}

SDL_Event Pointer(uint32_t type, int x, int y, uint8_t button = 0)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = type;
    // Motion events keep x and y in e.motion, while button events keep them in e.button.
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
    }
    return e;
}

SDL_Event Wheel(int y, bool flipped = false)
{
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    // Flipped tells the translation to invert the sign of y.
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    // A position inside the window; the translation adds the window's screen position (192 + 10 =
    // 202, 144 + 20 = 164).
    e.wheel.mouseX = 10;
    e.wheel.mouseY = 20;
    return e;
}

TEST(DesktopTranslate, KeysGetTheirWindowsVirtualKeyCodes)
{
    struct CASE {
        SDL_Keycode key;
        int vk;
    };
    const CASE cases[] = {
        {SDLK_LEFT, VK_LEFT},     {SDLK_UP, VK_UP},           {SDLK_RIGHT, VK_RIGHT},   {SDLK_DOWN, VK_DOWN},
        {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},        {SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN},
        {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_INSERT, VK_INSERT},   {SDLK_DELETE, VK_DELETE}, {SDLK_KP_PLUS, VK_ADD},
        {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_F1, VK_F1},       {SDLK_F9, VK_F9},         {SDLK_F10, VK_F10},
        {SDLK_F12, 123},          {SDLK_a, 'A'},              {SDLK_z, 'Z'},            {SDLK_0, '0'},
        {SDLK_9, '9'},            {SDLK_SPACE, ' '},          {SDLK_PLUS, 0},           {SDLK_AUDIOMUTE, 0},
    };
    // SDL_GetKeyName names the failing key in the output; a vk of 0 means the key gets no code.
    for (const CASE& c : cases) EXPECT_EQ(DesktopVirtualKey(c.key), c.vk) << SDL_GetKeyName(c.key);
}

TEST(DesktopTranslate, KeyDownAddsTheCharacterOnlyForKeysThatAreNotTyped)
{
    // Backspace, Tab, Return and Escape bring their character at once, as TranslateMessage does;
    // a letter's character comes with SDL's text event instead.
    EXPECT_EQ(Translate(KeyDown(SDLK_BACKSPACE)), (std::vector<MSG3>{{WM_KEYDOWN, VK_BACK, 1}, {WM_CHAR, 8, 1}}));
    EXPECT_EQ(Translate(KeyDown(SDLK_KP_ENTER)), (std::vector<MSG3>{{WM_KEYDOWN, VK_RETURN, 1}, {WM_CHAR, 13, 1}}));
    EXPECT_EQ(Translate(KeyDown(SDLK_ESCAPE)), (std::vector<MSG3>{{WM_KEYDOWN, VK_ESCAPE, 1}, {WM_CHAR, 27, 1}}));
    EXPECT_EQ(Translate(KeyDown(SDLK_TAB)), (std::vector<MSG3>{{WM_KEYDOWN, VK_TAB, 1}, {WM_CHAR, 9, 1}}));
    EXPECT_EQ(Translate(KeyDown(SDLK_LEFT)), (std::vector<MSG3>{{WM_KEYDOWN, VK_LEFT, 1}}));
    EXPECT_EQ(Translate(KeyDown(SDLK_a)), (std::vector<MSG3>{{WM_KEYDOWN, 'A', 1}}));
    // A held key repeats its key-down, marked as already down.
    EXPECT_EQ(Translate(KeyDown(SDLK_DELETE, true)), (std::vector<MSG3>{{WM_KEYDOWN, VK_DELETE, 1 | (1 << 30)}}));
    // A key without a code produces no messages at all, not even a WM_KEYDOWN carrying 0.
    EXPECT_TRUE(Translate(KeyDown(SDLK_AUDIOMUTE)).empty()) << "a key Windows has no code for";
}

TEST(DesktopTranslate, TypedTextBecomesWindows1252Characters)
{
    // Latin-1 letters keep their value, the euro sign is 0x80, and the Greek omega, which the
    // code page does not hold, is dropped.
    EXPECT_EQ(Translate(Text("a\xC3\xA9\xE2\x82\xAC\xCE\xA9z")),
              (std::vector<MSG3>{{WM_CHAR, 'a', 1}, {WM_CHAR, 0xE9, 1}, {WM_CHAR, 0x80, 1}, {WM_CHAR, 'z', 1}}));
    // Broken UTF-8 gives nothing for the broken bytes.
    EXPECT_EQ(Translate(Text("\xC3x\xC0\xAF\xED\xA0\x80y")),
              (std::vector<MSG3>{{WM_CHAR, 'x', 1}, {WM_CHAR, 'y', 1}}));
}

TEST(DesktopTranslate, Windows1252AndUnicodeAgree)
{
    // Every nonzero byte maps to a code point that maps back to the same byte.
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(DesktopUnicodeToCp1252(DesktopCp1252ToUnicode(static_cast<unsigned char>(b))), b) << "byte " << b;
    struct CASE {
        uint32_t unicode;
        int byte;
    };
    // 0 marks a code point the code page lacks; U+0080 gives 0 because byte 0x80 stands for the
    // euro sign.
    const CASE cases[] = {{0x20AC, 0x80}, {0x201A, 0x82}, {0x2122, 0x99}, {0x0178, 0x9F}, {0x00A0, 0xA0},
                          {0x00FF, 0xFF}, {0x0080, 0},    {0x0100, 0},    {0x03A9, 0},    {0x1F600, 0}};
    for (const CASE& c : cases) EXPECT_EQ(DesktopUnicodeToCp1252(c.unicode), c.byte) << std::hex << c.unicode;
}

TEST(DesktopTranslate, TitlesAreConvertedToUtf8WithinTheirBuffer)
{
    char out[64];
    // Each byte above 0x7F grows: \xE0 takes two bytes, \x80 takes three and \x9F takes two.
    ASSERT_TRUE(DesktopCp1252ToUtf8("Mise \xE0 jour \x80\x9F", out, sizeof out));
    EXPECT_STREQ(out, "Mise \xC3\xA0 jour \xE2\x82\xAC\xC5\xB8");
    // A null title converts to an empty string.
    ASSERT_TRUE(DesktopCp1252ToUtf8(nullptr, out, sizeof out));
    EXPECT_STREQ(out, "");
    // "\xE9" takes two bytes: "ab\xE9" needs five with the terminating zero.
    char five[5];
    EXPECT_TRUE(DesktopCp1252ToUtf8("ab\xE9", five, sizeof five));
    char four[4];
    EXPECT_FALSE(DesktopCp1252ToUtf8("ab\xE9", four, sizeof four));
    // On failure the output is left as an empty string.
    EXPECT_STREQ(four, "") << "nothing half-converted is left";
}

TEST(DesktopTranslate, PresentAddressesTheSourceFromTheBottomRow)
{
    // sourceY as the program computes it: height - 1 - the dirty rectangle's bottom.
    struct CASE {
        const char* what;
        int destX, destY, width, height, sourceX, sourceY;
        bool shown;
        DESKTOPBLIT blit;
    };
    // For the case that runs off the right and the top, the source's top row is 480 - 475 - 10 =
    // -5, so it covers rows -5 to 4. The five rows above the surface are dropped, leaving source
    // rows 0 to 4 drawn at destination rows 5 to 9, and columns 600 to 699 are cut at 640 to a
    // width of 40.
    const CASE cases[] = {
        {"whole surface", 0, 0, 640, 480, 0, 0, true, {0, 0, 0, 0, 640, 480}},
        {"top row", 0, 0, 640, 1, 0, 479, true, {0, 0, 0, 0, 640, 1}},
        {"bottom row", 0, 479, 640, 1, 0, 0, true, {0, 479, 0, 479, 640, 1}},
        {"rows 100..199, columns 50..149", 50, 100, 100, 100, 50, 280, true, {50, 100, 50, 100, 100, 100}},
        {"running off the right and the top", 600, 0, 100, 10, 600, 475, true, {600, 0, 600, 5, 40, 5}},
        {"wholly off the surface", 700, 0, 10, 10, 700, 0, false, {}},
        {"empty", 0, 0, 0, 10, 0, 0, false, {}},
    };
    for (const CASE& c : cases) {
        // Every field starts at -1, so a field the call leaves unset shows up as a mismatch.
        DESKTOPBLIT b{-1, -1, -1, -1, -1, -1};
        ASSERT_EQ(DesktopBlitRect(640, 480, c.destX, c.destY, c.width, c.height, c.sourceX, c.sourceY, &b), c.shown)
            << c.what;
        // When nothing is shown, the contents of b are not checked.
        if (!c.shown) continue;
        EXPECT_EQ(b.sourceX, c.blit.sourceX) << c.what;
        EXPECT_EQ(b.sourceY, c.blit.sourceY) << c.what;
        EXPECT_EQ(b.destX, c.blit.destX) << c.what;
        EXPECT_EQ(b.destY, c.blit.destY) << c.what;
        EXPECT_EQ(b.width, c.blit.width) << c.what;
        EXPECT_EQ(b.height, c.blit.height) << c.what;
    }
}

TEST(DesktopTranslate, PointerMessagesOnlyOverTheClientArea)
{
    // y goes in the high word and x in the low word; (639, 479) is the last pixel inside a 640 x
    // 480 client area.
    EXPECT_EQ(Translate(Pointer(SDL_MOUSEMOTION, 639, 479)),
              (std::vector<MSG3>{{WM_MOUSEMOVE, 0, (479 << 16) | 639}}));
    EXPECT_EQ(Translate(Pointer(SDL_MOUSEBUTTONDOWN, 5, 6, SDL_BUTTON_LEFT)),
              (std::vector<MSG3>{{WM_LBUTTONDOWN, 0, (6 << 16) | 5}}));
    EXPECT_EQ(Translate(Pointer(SDL_MOUSEBUTTONUP, 5, 6, SDL_BUTTON_RIGHT)),
              (std::vector<MSG3>{{WM_RBUTTONUP, 0, (6 << 16) | 5}}));
    EXPECT_EQ(Translate(Pointer(SDL_MOUSEBUTTONDOWN, 5, 6, SDL_BUTTON_MIDDLE)),
              (std::vector<MSG3>{{WM_MBUTTONDOWN, 0, (6 << 16) | 5}}));
    // The X1 button has no message.
    EXPECT_TRUE(Translate(Pointer(SDL_MOUSEBUTTONDOWN, 5, 6, SDL_BUTTON_X1)).empty());
    // While a button is held SDL follows the pointer outside; Windows sends those elsewhere, so
    // a release outside leaves the button down for the program.
    EXPECT_TRUE(Translate(Pointer(SDL_MOUSEMOTION, 640, 10)).empty());
    EXPECT_TRUE(Translate(Pointer(SDL_MOUSEMOTION, 10, -1)).empty());
    EXPECT_TRUE(Translate(Pointer(SDL_MOUSEBUTTONUP, -3, 10, SDL_BUTTON_LEFT)).empty());
    // The signed 16-bit halves the window procedure reads back.
    EXPECT_EQ(DesktopPointParam(-1, -2) & 0xFFFF, 0xFFFF);
    EXPECT_EQ(static_cast<int16_t>((DesktopPointParam(-1, -2) >> 16) & 0xFFFF), -2);
}

TEST(DesktopTranslate, WheelNotchesAre120EachInTheHighWord)
{
    struct CASE {
        int y;
        bool flipped;
        int16_t amount;
    };
    // One notch is 120, so -2 notches give -240 and flipped gives -120; 400 notches would be
    // 48000, which is held at 32767, the largest signed 16-bit value.
    const CASE cases[] = {{1, false, 120}, {-2, false, -240}, {1, true, -120}, {400, false, 32767}};
    for (const CASE& c : cases) {
        std::vector<MSG3> m = Translate(Wheel(c.y, c.flipped));
        ASSERT_EQ(m.size(), 1u) << c.y;
        EXPECT_EQ(m[0].message, static_cast<uint32_t>(WM_MOUSEWHEEL));
        EXPECT_EQ(static_cast<int16_t>((m[0].wParam >> 16) & 0xFFFF), c.amount) << c.y;
        // The wheel's lParam holds screen coordinates, not client ones.
        EXPECT_EQ(m[0].lParam, DesktopPointParam(192 + 10, 144 + 20)) << "the pointer on the screen";
    }
}

TEST(DesktopTranslate, WindowEventsCloseRepaintAndResize)
{
    SDL_Event quit;
    memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    // Both SDL_QUIT and the window's close event become WM_CLOSE.
    EXPECT_EQ(Translate(quit), (std::vector<MSG3>{{WM_CLOSE, 0, 0}}));
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_CLOSE)), (std::vector<MSG3>{{WM_CLOSE, 0, 0}}));

    bool paint = false;
    // An exposure sends no message and only sets the paint flag.
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_EXPOSED), Window(), &paint).empty());
    EXPECT_TRUE(paint);
    Translate(WindowEvent(SDL_WINDOWEVENT_SHOWN), Window(), &paint);
    EXPECT_TRUE(paint);
    Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600), Window(), &paint);
    EXPECT_FALSE(paint) << "a resize is repainted by the program's own WM_SIZE handling";

    // 800 x 600 differs from the reported 640 x 480, so a WM_SIZE follows.
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600)),
              (std::vector<MSG3>{{WM_SIZE, SIZE_RESTORED, (600 << 16) | 800}}));
    EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480)).empty()) << "the size already reported";

    DESKTOPWINDOWSTATE maximised = Window();
    maximised.maximised = true;
    // When the state says maximised, the size type is SIZE_MAXIMIZED.
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 738), maximised),
              (std::vector<MSG3>{{WM_SIZE, SIZE_MAXIMIZED, (738 << 16) | 1024}}));

    // A minimised window is reported with a size of 0.
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_MINIMIZED)), (std::vector<MSG3>{{WM_SIZE, SIZE_MINIMIZED, 0}}));
    DESKTOPWINDOWSTATE goingDown = Window();
    goingDown.minimised = true;
    // A window marked minimised is reported as minimised even when a size change arrives.
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 480), goingDown),
              (std::vector<MSG3>{{WM_SIZE, SIZE_MINIMIZED, 0}}))
        << "a minimised window has no client area";
    DESKTOPWINDOWSTATE minimised = Window();
    minimised.reportedType = SIZE_MINIMIZED;
    minimised.reportedWidth = minimised.reportedHeight = 0;
    // When the last report was minimised at 0 x 0, restoring reports the current 640 x 480 again.
    EXPECT_EQ(Translate(WindowEvent(SDL_WINDOWEVENT_RESTORED), minimised),
              (std::vector<MSG3>{{WM_SIZE, SIZE_RESTORED, (480 << 16) | 640}}));
}

TEST(DesktopTranslate, FileUrlsArePercentEncoded)
{
    char url[64];
    // Letters, digits, "-", "_", ".", "~" and "/" are kept, while a space becomes %20 and "&"
    // becomes %26.
    ASSERT_TRUE(DesktopFileUrl("/home/a b/r&d/x-1_2.~txt", url, sizeof url));
    EXPECT_STREQ(url, "file:///home/a%20b/r%26d/x-1_2.~txt");
    ASSERT_TRUE(DesktopFileUrl("/g\xFC/\xC3\xBC", url, sizeof url));
    EXPECT_STREQ(url, "file:///g%FC/%C3%BC") << "bytes as they are, whatever their encoding";
    char small[12];
    EXPECT_FALSE(DesktopFileUrl("/a b", small, sizeof small)) << "file:///a%20b needs 14 bytes";
}

// ---- The pictures compiled into the program ----

TEST(DesktopPictures, CursorsAndIconAreCompiledIn)
{
    struct CASE {
        const char* name;
        int width;
        int firstAlpha;  // alpha of the top-left pixel
    };
    const CASE cases[] = {{"arrow.cur", 32, 255}, {"busy.cur", 32, -1}, {"hand.cur", 32, 0},
                          {"kvupdate.ico", 16, -1}, {"kvupdate.ico", 32, -1}, {"kvupdate.ico", 48, -1}};
    for (const CASE& c : cases) {
        // Returns the image's index, or -1; with width 0 the arrow is found whatever its size,
        // while 48 matches none of its sizes.
        int i = FindResImage(c.name, c.width);
        ASSERT_GE(i, 0) << c.name << " " << c.width;
        // The rows compared here hold the width, the height and the two hot-spot coordinates, in
        // that order.
        EXPECT_EQ(g_resImageSizes[i][0], c.width);
        EXPECT_EQ(g_resImageSizes[i][1], c.width);
        EXPECT_EQ(g_resImageSizes[i][2], 0) << "hot spot at the top-left pixel";
        EXPECT_EQ(g_resImageSizes[i][3], 0);
        if (c.firstAlpha >= 0) {
            // The fourth byte of the first pixel is its alpha.
            EXPECT_EQ(g_resImagePixels[i][3], c.firstAlpha) << c.name;
        }
    }
    // The arrow's tip is opaque black.
    int arrow = FindResImage("arrow.cur", 0);
    ASSERT_GE(arrow, 0);
    // The first three bytes of the first pixel, OR'd together, give 0, so all three are zero.
    EXPECT_EQ(g_resImagePixels[arrow][0] | g_resImagePixels[arrow][1] | g_resImagePixels[arrow][2], 0);
    EXPECT_EQ(FindResImage("missing.cur", 0), -1);
    EXPECT_EQ(FindResImage("arrow.cur", 48), -1);
}

// ---- Without a display ----

TEST(DesktopNoDisplay, WindowCallsFailAndMessagesGoToStandardError)
{
    // With no display variables and no forced video driver, the window calls cannot reach a
    // display.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_FALSE(PlatRegisterClass(nullptr, "main"));
    EXPECT_EQ(PlatCreateWindow(nullptr, "main", "Kickvale 99/00 Update", 0x00CA0000u, 0, 0, 640, 480), nullptr);
    EXPECT_EQ(PlatLoadCursor(nullptr, 101), nullptr);
    EXPECT_EQ(PlatLoadSystemCursor(PLAT_IDC_ARROW), nullptr);
    EXPECT_EQ(PlatGetSystemMetrics(SM_CXDLGFRAME), 0);
    EXPECT_EQ(PlatGetSystemMetrics(SM_CYCAPTION), 0);
    // A counter like Windows' own: it starts at 0, hiding lowers it to -1 and showing raises it
    // back to 0.
    EXPECT_EQ(PlatShowCursor(false), -1) << "the display counter";
    EXPECT_EQ(PlatShowCursor(true), 0);
    PlatPumpEvents();  // returns at once
    PlatWaitForEvents(250);  // returns at once: there is nothing to wait for

    testing::internal::CaptureStderr();
    PlatMessageBox("Setup", "Packed files successfully !", PLAT_BOX_INFORMATION);
    // With no window to show, the box is written to standard error as "caption: text" and a
    // newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Setup: Packed files successfully !\n");
}

}  // namespace

TEST_F(DesktopTest, ReplaceableCheckChangesNothing)
{
    ASSERT_TRUE(WriteFileBytes("game.cfg", "x"));
    ASSERT_TRUE(WriteFileBytes("readonly.cfg", "y"));
    chmod("readonly.cfg", 0444);
    ASSERT_EQ(mkdir("folder", 0755), 0);
    struct CASE {
        const char* path;
        PLATFILEUSE expected;
    };
    const CASE cases[] = {
        {"game.cfg", PLAT_FILE_FREE},
        {"readonly.cfg", PLAT_FILE_FREE},  // the run clears the attribute itself
        {"missing.cfg", PLAT_FILE_ABSENT},
        {"nofolder/missing.cfg", PLAT_FILE_ABSENT},
        {"folder", PLAT_FILE_IN_USE},
    };
    for (const CASE& c : cases) EXPECT_EQ(PlatCheckReplaceableIn(".", c.path), c.expected) << c.path;
    std::string bytes;
    ASSERT_TRUE(ReadFileBytes("game.cfg", &bytes));
    EXPECT_EQ(bytes, "x");
    struct stat st;
    ASSERT_EQ(stat("readonly.cfg", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u) << "the check changes no permission";
    // A folder that takes no new names (not seen by root, whom permissions do not stop).
    ASSERT_TRUE(WriteFileBytes("folder/in.cfg", "z"));
    // 0555 lets no name in the folder be created or removed, so a file inside it cannot be
    // replaced.
    chmod("folder", 0555);
    if (geteuid() != 0) {
        EXPECT_EQ(PlatCheckReplaceableIn(".", "folder/in.cfg"), PLAT_FILE_IN_USE);
    }
    // Write permission is given back so that the folder can be emptied and removed.
    chmod("folder", 0755);
}
