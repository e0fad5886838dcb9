// The shell hand-over. A line that fits into one argument of exec goes to "sh -c" as system()
// passes it. A longer one (the kernel refuses a single argument of MAX_ARG_STRLEN bytes or more)
// is written into a memory file that the shell sources through /dev/fd/N; the script's first
// line closes N, so the command sees exactly the descriptors that system() would give it.
#include <Shell.h>

#include "ShellHandOver.h"
#include "ShellStart.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <Posix.h>

using kit::UniqueFd;

namespace {

// The kernel's limit for one argument of exec, NUL included.
constexpr size_t kMaxArgumentBytes = 131072;
// The shell names descriptors in redirections by one digit only.
constexpr int kHighestScriptFd = 9;
constexpr int kLowestScriptFd = 3;

// While any thread waits for a shell, the process ignores SIGINT and SIGQUIT, as system()
// does, so that an interrupt typed at the terminal reaches the command and not the caller.
// The first waiter saves the old actions and the last one puts them back.
class InterruptIgnorer {
public:
    InterruptIgnorer()
    {
        std::lock_guard lock(sMutex);
        if (sUsers++ == 0) {
            struct sigaction ignore = {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGINT, &ignore, &sOldInterrupt);
            sigaction(SIGQUIT, &ignore, &sOldQuit);
        }
        fInterruptWasIgnored = sOldInterrupt.sa_handler == SIG_IGN;
        fQuitWasIgnored = sOldQuit.sa_handler == SIG_IGN;
    }
    ~InterruptIgnorer()
    {
        std::lock_guard lock(sMutex);
        if (--sUsers == 0) {
            sigaction(SIGINT, &sOldInterrupt, nullptr);
            sigaction(SIGQUIT, &sOldQuit, nullptr);
        }
    }
    InterruptIgnorer(const InterruptIgnorer&) = delete;
    InterruptIgnorer& operator=(const InterruptIgnorer&) = delete;

    // The signals the child gets back at their default action: those the caller did not
    // ignore before, as system() leaves an ignored SIGINT ignored for its command.
    void AddDefaults(sigset_t* set) const
    {
        if (!fInterruptWasIgnored)
            sigaddset(set, SIGINT);
        if (!fQuitWasIgnored)
            sigaddset(set, SIGQUIT);
    }

private:
    static inline std::mutex sMutex;
    static inline int sUsers = 0;
    static inline struct sigaction sOldInterrupt;
    static inline struct sigaction sOldQuit;
    bool fInterruptWasIgnored = false;
    bool fQuitWasIgnored = false;
};

// Blocks SIGCHLD in the calling thread until the shell has been waited for.
class ChildSignalBlocker {
public:
    ChildSignalBlocker()
    {
        sigset_t block;
        sigemptyset(&block);
        sigaddset(&block, SIGCHLD);
        pthread_sigmask(SIG_BLOCK, &block, &fOldMask);
    }
    ~ChildSignalBlocker() { pthread_sigmask(SIG_SETMASK, &fOldMask, nullptr); }
    ChildSignalBlocker(const ChildSignalBlocker&) = delete;
    ChildSignalBlocker& operator=(const ChildSignalBlocker&) = delete;
    const sigset_t& OldMask() const { return fOldMask; }

private:
    sigset_t fOldMask;
};

// Starts /bin/sh with the arguments and waits for it; the descriptor script, when there is one,
// is put at digit for the command. Answers the wait status, or -1 with errno set when the
// shell did not start.
int spawn_and_wait(const char* const argv[], int script = -1, int digit = -1)
{
    InterruptIgnorer interrupts;
    ChildSignalBlocker childSignal;

    kit::ShellStart start;
    start.argv = argv;
    start.mask = childSignal.OldMask();
    sigemptyset(&start.defaults);
    interrupts.AddDefaults(&start.defaults);
    start.move_from = script;
    start.move_to = digit;
    pid_t pid = kit::start_shell(start);
    if (pid < 0)
        return -1;
    int status = 0;
    if (kit::retry_interrupted([&] { return waitpid(pid, &status, 0); }) < 0)
        return -1;
    return status;
}

// The digits under which the shell may find its script, highest first: those of 9..3 that
// the command would not inherit from the caller anyway (closed, or marked close-on-exec), so
// that putting the script there hides nothing the command should see.
std::vector<int> free_script_descriptors()
{
    std::vector<int> digits;
    for (int fd = kHighestScriptFd; fd >= kLowestScriptFd; --fd) {
        int flags = fcntl(fd, F_GETFD);
        if ((flags < 0 && errno == EBADF) || (flags >= 0 && (flags & FD_CLOEXEC) != 0))
            digits.push_back(fd);
    }
    return digits;
}

// Whether all size bytes went to fd.
bool write_whole(int fd, const char* data, size_t size)
{
    return kit::write_all(fd, data, size) == static_cast<ssize_t>(size);
}

int run_through_memory_file(const char* line, size_t length)
{
    UniqueFd script(memfd_create("shell-line", MFD_CLOEXEC));
    if (script.Get() < 0) {
        fprintf(stderr,
                "run_shell_line: cannot create the memory file for a long command "
                "line: %s\n",
                strerror(errno));
        return -1;
    }
    // Keep the memory file itself out of 3..9, where the script's digit is chosen.
    if (script.Get() <= kHighestScriptFd) {
        int moved = fcntl(script.Get(), F_DUPFD_CLOEXEC, kHighestScriptFd + 1);
        if (moved < 0) {
            fprintf(stderr, "run_shell_line: cannot move the memory file's descriptor: %s\n",
                    strerror(errno));
            return -1;
        }
        script.Reset(moved);
    }
    const std::vector<int> digits = free_script_descriptors();
    if (digits.empty()) {
        fprintf(stderr,
                "run_shell_line: a command line of %zu bytes needs one of the "
                "descriptors 3 to 9 free, but all are open and inherited\n",
                length);
        return -1;
    }
    const int digit = digits.front();
    std::string header = "exec " + std::to_string(digit) + "<&-\n";
    if (!write_whole(script.Get(), header.data(), header.size()) ||
        !write_whole(script.Get(), line, length) || lseek(script.Get(), 0, SEEK_SET) != 0) {
        fprintf(stderr, "run_shell_line: cannot write the command line to the memory file: %s\n",
                strerror(errno));
        return -1;
    }

    // The shell opens a sourced file on its lowest free descriptor and marks it close-on-exec
    // only when that lies below 10. With the script's digit the last free one it would land
    // above 9 and leak into every command, so then the shell reads the script through a
    // command substitution instead, which leaves nothing open. (That reads the shared
    // descriptor itself, hence the rewind above; a sourced file is opened anew.)
    std::string source = digits.size() > 1 ? ". /dev/fd/" + std::to_string(digit)
                                           : "eval \"$(/bin/cat <&" + std::to_string(digit) + ")\"";
    const char* argv[] = {"sh", "-c", source.c_str(), nullptr};
    return spawn_and_wait(argv, script.Get(), digit);
}

std::atomic<void (*)()> sBeforeCommand{nullptr};
std::atomic<void (*)()> sAfterCommand{nullptr};

// Lends the terminal to the command for as long as it runs.
class HandOver {
public:
    HandOver() : fAfter(sAfterCommand.load())
    {
        if (void (*before)() = sBeforeCommand.load())
            before();
    }
    ~HandOver()
    {
        if (fAfter != nullptr)
            fAfter();
    }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;

private:
    void (*fAfter)();
};

} // namespace

void kit::set_shell_hand_over(ShellHandOver hooks)
{
    sAfterCommand = hooks.after;
    sBeforeCommand = hooks.before;
}

int run_shell_line(const char* line)
{
    HandOver handOver;
    if (line == nullptr)
        line = "";
    size_t length = strlen(line);
    if (length < kMaxArgumentBytes) {
        const char* argv[] = {"sh", "-c", line, nullptr};
        int status = spawn_and_wait(argv);
        // All arguments and the environment together have a limit of their own; a line that
        // fits alone may still be refused beside a large environment.
        if (status != -1 || errno != E2BIG)
            return status;
    }
    return run_through_memory_file(line, length);
}
