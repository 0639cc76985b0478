// Short texts in fixed buffers: the one size the program holds them in, paths and names
// joined from their parts, and names compared without regard to letter case.
#ifndef KV_TEXT_H
#define KV_TEXT_H

#include <cstddef>

// The registry values, locations and widget texts are held in 200 bytes: 199 characters and
// a zero.
enum { TEXT_SIZE = 200 };

// The parts one after another in out (size bytes): "C:\KV" + "\data\" + "euro.cfg" + ".kvold".
// False when the whole does not fit: the result is refused. out then holds the leading part
// that fitted, terminated (when size is not 0): a text to show at most, never a path to act on.
bool JoinText(char* out, size_t size, const char* a, const char* b, const char* c = "", const char* d = "");
// The text itself in out, refused as JoinText refuses.
bool CopyText(char* out, size_t size, const char* text);
// A folder and a name in it, joined by the platform's separator: "C:\KV" + "kv9900.exe";
// with a sub-folder between them, "C:\KV" + "qstart" + "*.qst". Refused as JoinText refuses.
bool JoinPath(char* out, size_t size, const char* folder, const char* name);
bool JoinPath(char* out, size_t size, const char* folder, const char* subfolder, const char* name);

// Whether the two texts are the same but for the letter case of A to Z; false when either is
// missing.
bool SameIgnoringCase(const char* a, const char* b);

#endif
