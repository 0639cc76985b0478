// What a test finds on the disk and in a report, for comparing before and after a run: every
// entry under a folder (links not followed), the names that differ, and report lines; and the
// fixture of whole-program runs beside a neighbouring folder that no run may touch, each run
// made both ways a run is started.
#ifndef KV_TEST_TREE_H
#define KV_TEST_TREE_H

#include "engine/update.h"
#include "support/wizardrun.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Every entry under root by its path relative to root, links not followed: a file's mode and
// bytes, a folder's mode, a link's target. `skip` leaves one sub-folder out.
inline FILESET Tree(const std::string& root, const std::string& skip = "")
{
    namespace fs = std::filesystem;
    FILESET tree;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string path = it->path().string();
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if (!skip.empty() && relative == skip) {
            it.disable_recursion_pending();
            continue;
        }
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) {
            tree[relative] = "(cannot be looked at)";
            continue;
        }
        char mode[16];
        snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        if (S_ISLNK(st.st_mode)) {
            char target[4096];
            const ssize_t n = readlink(path.c_str(), target, sizeof target);
            tree[relative] = "link to " + (n < 0 ? std::string("?") : std::string(target, static_cast<size_t>(n)));
        } else if (S_ISDIR(st.st_mode)) {
            tree[relative] = std::string("folder ") + mode;
        } else {
            std::string bytes;
            tree[relative] = std::string("file ") + mode + " " + (ReadFileBytes(path, &bytes) ? bytes : "(unreadable)");
        }
    }
    return tree;
}

// The names whose entries differ, each marked: gone, new, or changed. Empty when equal; a
// failure shows names, never the bytes of a package.
inline std::vector<std::string> Differences(const FILESET& now, const FILESET& expected)
{
    std::vector<std::string> differences;
    for (const auto& entry : expected) {
        const auto found = now.find(entry.first);
        if (found == now.end())
            differences.push_back("gone: " + entry.first);
        else if (found->second != entry.second)
            differences.push_back("changed: " + entry.first);
    }
    for (const auto& entry : now)
        if (!expected.count(entry.first)) differences.push_back("new: " + entry.first);
    return differences;
}

// No differences.
const std::vector<std::string> None;

inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

// Whether the report holds `line` as one of its lines.
inline bool Reported(const std::vector<std::string>& report, const std::string& line)
{
    for (const std::string& reported : report)
        if (reported == line) return true;
    return false;
}

// The two ways a run is started: as an administrator's script does (-silent), and as a player
// does (the wizard).
struct WAY {
    const char* name;
    bool silent;
};
const WAY Ways[] = {{"-silent", true}, {"the wizard", false}};

// The usual sample, the installation at "game", and a neighbouring folder "victim" for a test
// to fill.
class NeighbourTest : public WholeProgramTest {
protected:
    void Prepare(SAMPLEFOLDER& sample)
    {
        ASSERT_TRUE(sample.Standard());
        game = sample.At("game");
        victim = sample.At("victim");
    }

    // The update is in: every file new, nothing of a run left, the record and the key agree.
    void ExpectUpdated(const SAMPLEFOLDER& sample)
    {
        EXPECT_EQ(Differences(Snapshot(game), sample.update), None);
        EXPECT_EQ(RecordValue("Version"), RegText(UPDATE_VERSION));
        EXPECT_EQ(JournalPointer(), "");
    }

    std::string game, victim;
};

#endif
