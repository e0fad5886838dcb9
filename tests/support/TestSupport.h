// Helpers shared by the test suites: a private temporary folder and settings directory per
// test, a watchdog for tests that run loops, and small file helpers.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return fPath; }
    std::string operator/(const std::string& leaf) const { return fPath + "/" + leaf; }

private:
    std::string fPath;
};

// Points $XDG_CONFIG_HOME (or another such variable: $XDG_DATA_HOME for the trash) at a fresh
// folder for the lifetime of the object, so nothing a test does reaches the user's files; the
// previous value comes back afterwards.
class IsolatedSettings {
public:
    explicit IsolatedSettings(const char* variable = "XDG_CONFIG_HOME");
    ~IsolatedSettings();
    const std::string& path() const { return fDir.path(); }
    std::string operator/(const std::string& leaf) const { return fDir / leaf; }

private:
    TempDir fDir;
    std::string fVariable;
    std::string fOld;
    bool fHadOld = false;
};

// A small tmpfs of its own, mounted on a fresh folder for the lifetime of the object, to play a
// full disk: fill() takes all the room that is left. Mounting needs root; skip_reason() tells
// why there is none otherwise (the test then skips with that message).
class SmallFileSystem {
public:
    // bytes of room for data; inodes files and folders at most (each extended attribute value
    // counts against the inodes' share, about 1 KiB per inode).
    explicit SmallFileSystem(size_t bytes = 256 * 1024, size_t inodes = 64);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool mounted() const { return fMounted; }
    const std::string& skip_reason() const { return fReason; }
    const std::string& path() const { return fMount.path(); }
    std::string operator/(const std::string& leaf) const { return fMount / leaf; }
    // Fills what room is left with a file, "filler" at the top, but for leave bytes; answers
    // its size.
    size_t fill(size_t leave = 0);
    // Fills what room is left for attribute values with one attribute of the filler.
    void fill_attributes();

private:
    TempDir fMount;
    bool fMounted = false;
    std::string fReason;
};

// A file system of another kind, mounted on a fresh folder (or at the folder at) for the
// lifetime of the object: "ramfs" (keeps no user extended attributes), "bindfs" (a FUSE mirror
// of a fresh folder of its own, which makes no unnamed files) or "bind" (a fresh folder of this
// machine's file system mounted again: the same device, another mount). Mounting needs root
// (and bindfs, which ./test installs); skip_reason() tells why there is none otherwise (the
// test then skips with it).
class MountedFolder {
public:
    explicit MountedFolder(const std::string& kind, const std::string& at = "");
    ~MountedFolder();
    MountedFolder(const MountedFolder&) = delete;
    MountedFolder& operator=(const MountedFolder&) = delete;

    bool mounted() const { return fMounted; }
    const std::string& skip_reason() const { return fReason; }
    const std::string& path() const { return fMount; }
    std::string operator/(const std::string& leaf) const { return fMount + "/" + leaf; }

private:
    TempDir fDir; // holds the mount point and, for bindfs, the mirrored folder
    std::string fMount;
    bool fMounted = false;
    std::string fReason;
};

// Takes from this process the right to make entries in a folder, for as long as it lives: the
// permission bits do that for an ordinary user, the immutable flag for root, whom the bits do
// not stop. made() is false where neither can be had (a file system without the flag).
class UnwritableFolder {
public:
    explicit UnwritableFolder(const std::string& path);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;
    bool made() const { return fMade; }

private:
    std::string fPath;
    bool fMade = false;
};

// A settings folder with a command folder in it, on the file systems of one kind of set-up:
// this machine's (Local), all on FUSE (bindfs: no unnamed files), the command folder a link
// to a FUSE mount (so that its parent is on another file system), or the command folder a bind
// mount (its parent on the same file system, but through another mount). skip_reason() is
// empty when the place could be had.
class StorePlace {
public:
    enum Kind { Local, Fuse, FolderALinkToFuse, FolderABindMount };
    StorePlace(Kind kind, const std::string& folderName);

    const std::string& skip_reason() const { return fReason; }
    const std::string& settings() const { return fSettings; }
    const std::string& folder() const { return fFolder; } // settings()/folderName, maybe a link
    // The staged files (".NAME.new-...") wherever a store of the folder's entries may leave
    // one: the settings folder, the folder and its subfolders, and the folder's real parent.
    std::vector<std::string> strays() const;

    static const char* name_of(Kind kind);

private:
    TempDir fLocal;
    std::unique_ptr<MountedFolder> fMounted;
    std::string fSettings;
    std::string fFolder;
    std::string fReason;
};

// Aborts the process with a message if not destroyed within the limit: a hung loop fails the
// test instead of stopping the suite.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit = std::chrono::seconds(60));
    ~Watchdog();

private:
    struct State;
    State* fState;
    std::thread fThread;
};

// Sends this process's standard output into a file for the lifetime of the object.
class CaptureStdout {
public:
    CaptureStdout();
    ~CaptureStdout();
    // What was written so far.
    std::string text();

private:
    TempDir fDir;
    int fSaved;
};

// Runs a program to its end: argv[0] is its path; env entries "NAME=value" are added to (or
// replace in) this process's environment, a later entry for a name replacing an earlier one; stdin
// comes from the given text; it runs in a session of its own, without a controlling terminal.
// Answers the exit status (128 + signal when killed), with standard output and error collected.
struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};
// This process's environment with env's entries added, each replacing one of the same name
// (of two in env for one name, the later counts).
std::vector<std::string> environment_with(const std::vector<std::string>& env);

// The strings' pointers and a null after them, as posix_spawn takes argv and envp; good for as
// long as the strings live.
std::vector<char*> null_terminated(const std::vector<std::string>& strings);

// The program runs in a session of its own, without a controlling terminal, unless terminal
// names one for it (a pseudo-terminal's device); its standard input, output and error are files.
ProcessResult run_process(const std::vector<std::string>& argv,
                          const std::vector<std::string>& env = {},
                          const std::string& directory = "", const std::string& input = "",
                          const std::string& terminal = "");

std::string read_file(const std::string& path);
// The point "winloc" of a window position file, as "(x,y)", or "none" when the file holds none.
std::string stored_position(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
bool exists(const std::string& path);
// Every path below root, relative to it and sorted: what a test left behind, or anyone else.
std::vector<std::string> tree_of(const std::string& root);

// Runs check in a child process and answers whether it held. Run by root, the child first
// becomes an account without a passwd entry, for which permission checks apply as for any user;
// the child can then reach only what is open to others.
bool holds_unprivileged(const std::function<bool()>& check);

// The build folder these tests belong to.
std::string build_dir();

// A local X display (":N") that no server has: a desktop that cannot be reached.
std::string x_display_without_server();

} // namespace test
