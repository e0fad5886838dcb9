/*
 * Gives tests surroundings that vanish with the object that made them: temporary folders, mounts,
 * environment variables, a captured stdout, plus helpers for files and child processes.
 * Constructors set something up and destructors undo it, so an object that relies on another must
 * be made after it and go first. A mount that needs root or a missing tool is not an error: the
 * class notes a reason and stays unmounted, and the test asks before use. StorePlace builds on
 * MountedFolder, which starts bindfs through run_process(). Environment and stdout belong to the
 * whole process, so objects changing them must be nested, not interleaved.
 */
#include "TestSupport.h"

#include <Message.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <grp.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/xattr.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

TempDir::TempDir()
{
    const char* base = getenv("TMPDIR");
    // An empty TMPDIR counts as unset, or the folder would land in the root directory.
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/kit-test-XXXXXX";
    // mkdtemp() writes the unique name over the X's in place, so tmpl holds the real path only
    // after this call.
    if (mkdtemp(tmpl.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + tmpl);
    fPath = tmpl;
}

TempDir::~TempDir()
{
    // Errors go into this code and are dropped, since a destructor must not throw; cleaning up
    // goes as far as it can.
    std::error_code ignored;
    // Make everything writable again first: tests take permissions away.
    for (auto it = std::filesystem::recursive_directory_iterator(
             fPath, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Removing an entry takes rights on its folder, so only folders matter here. The rights
        // come back before the next increment steps into the folder. Links are left out because
        // permissions() would follow them and change a folder outside the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    // The iterator yields what is below fPath but not fPath itself.
    std::filesystem::permissions(fPath, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(fPath, ignored);
}

IsolatedSettings::IsolatedSettings(const char* variable) : fVariable(variable)
{
    // The old value is copied because setenv() may invalidate what getenv() returned. fHadOld
    // tells a variable that was set but empty from one that was not set, which the destructor has
    // to remove again.
    if (const char* old = getenv(variable)) {
        fOld = old;
        fHadOld = true;
    }
    setenv(variable, fDir.path().c_str(), 1);
}

IsolatedSettings::~IsolatedSettings()
{
    if (fHadOld)
        setenv(fVariable.c_str(), fOld.c_str(), 1);
    else
        unsetenv(fVariable.c_str());
}

SmallFileSystem::SmallFileSystem(size_t bytes, size_t inodes)
{
    if (geteuid() != 0) {
        fReason = "a full disk is played on a tmpfs of its own, which only root may mount";
        return;
    }
    // Both limits matter: a test can run out of space or out of files. For 65536 bytes and 16
    // inodes this reads "size=65536,nr_inodes=16,mode=0755".
    std::string options =
        "size=" + std::to_string(bytes) + ",nr_inodes=" + std::to_string(inodes) + ",mode=0755";
    if (mount("tmpfs", fMount.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) !=
        0) {
        fReason = std::string("cannot mount a tmpfs: ") + strerror(errno);
        return;
    }
    fMounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    // MNT_DETACH takes the mount out of the tree even while something still has a file open there.
    // It happens in the body, before the members are destroyed.
    if (fMounted)
        umount2(fMount.path().c_str(), MNT_DETACH);
}

// Writes a file until nothing more fits, then cuts its end off to free about leave bytes. Returns
// the filler's resulting size, or 0 if it cannot be opened.
size_t SmallFileSystem::fill(size_t leave)
{
    int fd = open((fMount / "filler").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    std::string block(4096, 'f');
    size_t total = 0;
    // When a size no longer fits, half of it is tried, from 4096 down to 1, so that no small
    // remainder stays free.
    for (size_t chunk = block.size(); chunk > 0; chunk /= 2) {
        ssize_t written;
        while ((written = write(fd, block.data(), chunk)) > 0)
            total += static_cast<size_t>(written);
    }
    // With 10000 bytes written and leave at 4096, the file is cut to 5904; a leave of 20000
    // empties it.
    if (leave > 0 && ftruncate(fd, static_cast<off_t>(total > leave ? total - leave : 0)) == 0)
        total = total > leave ? total - leave : 0;
    close(fd);
    return total;
}

// Uses up the room for extended attributes, which a file system may limit apart from its data, so
// that a later setxattr() fails while files can still be written.
void SmallFileSystem::fill_attributes()
{
    std::string filler = fMount / "filler";
    close(open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    std::string value(64 * 1024 - 32, 'a');
    // Bounded, in case a kernel sets no limit on them.
    for (int i = 0; i < 4096; i++) {
        std::string name = "user.filler" + std::to_string(i);
        // A refused value is halved and tried again under the same name, and the smaller size
        // stays for the names that follow. From 65504 bytes it shrinks to 15; when that is refused
        // too, there is no room worth filling.
        while (setxattr(filler.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
            if (value.size() < 16)
                return;
            value.resize(value.size() / 2);
        }
    }
}

// Mounts at the given path, or at a folder inside fDir; fDir must therefore be declared before
// fMount. The mount point is created even if mounting then fails, so the path exists either way.
MountedFolder::MountedFolder(const std::string& kind, const std::string& at)
    : fMount(at.empty() ? fDir / "mount" : at)
{
    std::filesystem::create_directory(fMount);
    if (geteuid() != 0) {
        fReason = "a " + kind + " file system is mounted for this test, which only root may do";
        return;
    }
    if (kind == "ramfs") {
        if (mount("ramfs", fMount.c_str(), "ramfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) {
            fReason = std::string("cannot mount a ramfs: ") + strerror(errno);
            return;
        }
        fMounted = true;
        return;
    }
    if (kind == "bind") {
        std::filesystem::create_directory(fDir / "mirrored");
        if (mount((fDir / "mirrored").c_str(), fMount.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            fReason = std::string("cannot bind-mount a folder: ") + strerror(errno);
            return;
        }
        fMounted = true;
        return;
    }
    const std::string bindfs = "/usr/bin/bindfs";
    if (kind != "bindfs" || access(bindfs.c_str(), X_OK) != 0) {
        fReason = kind + " is not installed (./test installs it)";
        return;
    }
    std::filesystem::create_directory(fDir / "mirrored");
    // bindfs returns once the mount is there, and serves it from a process of its own.
    ProcessResult mounted = run_process({bindfs, fDir / "mirrored", fMount});
    if (mounted.status != 0) {
        fReason = "cannot mount with bindfs: " + mounted.err;
        return;
    }
    fMounted = true;
}

MountedFolder::~MountedFolder()
{
    if (fMounted)
        umount2(fMount.c_str(), MNT_DETACH);
}

namespace {

// Sets or clears the immutable flag of the folder at path.
bool set_immutable(const std::string& path, bool immutable)
{
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    // The current flags are read first so that only the immutable bit changes. A file system
    // without these flags fails here, and the caller learns it from the result.
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (fd >= 0)
        close(fd);
    return done;
}

} // namespace

// Mode bits do not stop root, so for root the folder is made immutable, which keeps even root from
// adding or removing entries in it. Files already inside can still be written.
UnwritableFolder::UnwritableFolder(const std::string& path) : fPath(path)
{
    fMade = geteuid() != 0 ? chmod(path.c_str(), 0555) == 0 : set_immutable(path, true);
}

// The flag has to be cleared before anything can remove the folder's entries, so this object must
// go before the one that owns the folder.
UnwritableFolder::~UnwritableFolder()
{
    if (geteuid() != 0)
        chmod(fPath.c_str(), 0755);
    else if (fMade)
        set_immutable(fPath, false);
}

// Lays out a settings folder with a folder in it, varying which part is a mount: the settings
// folder itself (Fuse), the target of a link (FolderALinkToFuse), the inner folder
// (FolderABindMount) or none (Local). Without bindfs it returns early, before the folders are
// made.
StorePlace::StorePlace(Kind kind, const std::string& folderName)
{
    fSettings = fLocal / "settings";
    if (kind == Fuse || kind == FolderALinkToFuse) {
        fMounted = std::make_unique<MountedFolder>("bindfs");
        if (!fMounted->mounted()) {
            fReason = fMounted->skip_reason();
            return;
        }
    }
    if (kind == Fuse)
        fSettings = fMounted->path();
    else
        std::filesystem::create_directory(fSettings);
    fFolder = fSettings + "/" + folderName;
    if (kind == FolderALinkToFuse) {
        std::filesystem::create_directory_symlink(fMounted->path(), fFolder);
    } else if (kind == FolderABindMount) {
        // No create_directory() for this kind: MountedFolder makes its own mount point at fFolder.
        fMounted = std::make_unique<MountedFolder>("bind", fFolder);
        fReason = fMounted->skip_reason();
    } else {
        std::filesystem::create_directory(fFolder);
    }
}

// Lists leftover temporary files, those with a name such as ".settings.new-12": a leading dot and
// ".new-" somewhere in it. Looks in the settings folder, the real folder and beside the latter,
// where a writer that follows links might put them.
std::vector<std::string> StorePlace::strays() const
{
    namespace fs = std::filesystem;
    std::vector<std::string> found;
    auto note = [&](const fs::directory_entry& entry) {
        std::string leaf = entry.path().filename().string();
        if (leaf[0] == '.' && leaf.find(".new-") != std::string::npos)
            found.push_back(entry.path().string());
    };
    // The recursive iterator does not descend through links, so a linked folder is walked at its
    // real path.
    fs::path real = fs::canonical(fFolder);
    for (const fs::path& root : {fs::path(fSettings), real})
        for (const auto& entry : fs::recursive_directory_iterator(root))
            note(entry);
    // Not further down: the parent of a FUSE mount holds the mirrored folder too.
    for (const auto& entry : fs::directory_iterator(real.parent_path()))
        note(entry);
    std::sort(found.begin(), found.end());
    // The walks overlap, as the folder usually lies within the settings; sorting puts equal paths
    // side by side for unique().
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

const char* StorePlace::name_of(Kind kind)
{
    switch (kind) {
    case Local:
        return "Local";
    case Fuse:
        return "Fuse";
    case FolderALinkToFuse:
        return "FolderALinkToFuse";
    case FolderABindMount:
        return "FolderABindMount";
    }
    return "";
}

struct Watchdog::State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
};

// The thread sleeps until the destructor sets finished or the limit passes, and then aborts the
// whole process, as a hung test cannot be ended from outside its own thread.
Watchdog::Watchdog(std::chrono::seconds limit) : fState(new State)
{
    fThread = std::thread([state = fState, limit] {
        std::unique_lock lock(state->mutex);
        // The predicate covers a destructor that runs before this wait begins, whose notification
        // would otherwise be lost, and spurious wakeups.
        if (!state->done.wait_for(lock, limit, [state] { return state->finished; })) {
            fprintf(stderr, "watchdog: test still running after %lld s, aborting\n",
                    static_cast<long long>(limit.count()));
            abort();
        }
    });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(fState->mutex);
        fState->finished = true;
    }
    fState->done.notify_all();
    // The thread uses the state up to its end, so it is joined before the state is deleted.
    fThread.join();
    delete fState;
}

CaptureStdout::CaptureStdout()
{
    // Text buffered so far belongs to the old stdout and must leave before the descriptor changes.
    // The switch is made on the descriptor, so output that bypasses stdio is captured too.
    fflush(stdout);
    fSaved = dup(STDOUT_FILENO);
    int fd = open((fDir / "stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

CaptureStdout::~CaptureStdout()
{
    // Flushed while the descriptor still points at the file, or captured text would appear on the
    // real stdout.
    fflush(stdout);
    dup2(fSaved, STDOUT_FILENO);
    close(fSaved);
}

std::string CaptureStdout::text()
{
    fflush(stdout);
    return read_file(fDir / "stdout");
}

// The process's environment with env laid over it. With A=0 in the process and {"A=1", "A=2"} in
// env, the result holds just "A=2" for A.
std::vector<std::string> environment_with(const std::vector<std::string>& env)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; e++) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const std::string& extra : env)
            replaced = replaced || extra.substr(0, extra.find('=')) == name;
        if (!replaced)
            environment.push_back(entry);
    }
    // Of two entries for one name in env, the later one counts.
    for (size_t i = 0; i < env.size(); i++) {
        std::string name = env[i].substr(0, env[i].find('='));
        bool later = false;
        for (size_t j = i + 1; j < env.size(); j++)
            later = later || env[j].substr(0, env[j].find('=')) == name;
        if (!later)
            environment.push_back(env[i]);
    }
    return environment;
}

// The pointers lead into the given strings, which must outlive the result and stay unchanged; a
// temporary vector will not do.
std::vector<char*> null_terminated(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const std::string& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Runs a program to its end and returns its status and output. Files stand in for pipes, so a
// child with much output never blocks on a reader. argv must not be empty, and its first item is
// used as a path, without a search of PATH.
ProcessResult run_process(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& directory, const std::string& input,
                          const std::string& terminal)
{
    TempDir io;
    write_file(io / "in", input);
    std::vector<std::string> environment = environment_with(env);
    std::vector<char*> args = null_terminated(argv);
    std::vector<char*> envp = null_terminated(environment);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened first in the new session, and not with O_NOCTTY, a terminal becomes the controlling
    // one; it stays so when the descriptor is given to the input file next.
    if (!terminal.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, terminal.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, (io / "in").c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, (io / "out").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (io / "err").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order added, so the paths opened above are still resolved from the
    // caller's directory.
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    // A session of its own, without a controlling terminal (but the one given): a program that
    // finds one would show its windows there (the terminal display), on whatever terminal runs
    // the tests.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid;
    ProcessResult result;
    int error = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        result.err = std::string("cannot start ") + args[0] + ": " + strerror(error);
        return result;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A signal is reported as shells do: a child killed by signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = read_file(io / "out");
    result.err = read_file(io / "err");
    return result;
}

// The "winloc" point of a flattened message in a file, as text: x 12.5 and y 40 give "(12.5,40)".
// A missing or empty file, other data, or a message without the point gives "none".
std::string stored_position(const std::string& path)
{
    std::string data = read_file(path);
    BMessage message;
    BPoint where;
    if (data.empty() || message.Unflatten(data.data(), data.size()) != B_OK ||
        message.FindPoint("winloc", &where) != B_OK)
        return "none";
    char text[64];
    snprintf(text, sizeof(text), "(%g,%g)", static_cast<double>(where.x),
             static_cast<double>(where.y));
    return text;
}

// A file that cannot be opened reads as an empty string, so callers cannot tell it from an empty
// file.
std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_file(const std::string& path, const std::string& contents)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

// Looks at the path itself without following a link, so a dangling link exists.
bool exists(const std::string& path)
{
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() !=
           std::filesystem::file_type::not_found;
}

// Sorted, because a directory is read in no particular order; tests can then compare with a fixed
// list. Throws if root is not there.
std::vector<std::string> tree_of(const std::string& root)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(std::filesystem::relative(entry.path(), root).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::string build_dir() { return KIT_BUILD_DIR; }

// Runs check in a forked child, without root's rights if the caller has them. What check changes
// in memory is lost to the caller; only its result returns. False can also mean that the fork or
// the change of user failed.
bool holds_unprivileged(const std::function<bool()>& check)
{
    const uid_t nobody = 54321;
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The user id goes last: once it is given up, the process may no longer change its groups.
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(2);
        // _exit() skips exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice.
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string x_display_without_server()
{
    // Servers that pick their number themselves start from the lowest free one: far above
    // those, a number whose socket is neither in the file system nor in the abstract namespace.
    std::string listening = read_file("/proc/net/unix");
    for (int number = 257;; number++) {
        std::string socket = "/tmp/.X11-unix/X" + std::to_string(number);
        // The "\n" keeps X257 from matching a longer number such as X2570. The number is merely
        // free at this moment; nothing reserves it.
        if (!exists(socket) && listening.find("@" + socket + "\n") == std::string::npos)
            return ":" + std::to_string(number);
    }
}

} // namespace test
