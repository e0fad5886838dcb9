#include <Shell.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace {

// Over the kernel's limit for one exec argument, so the line takes the long way.
constexpr size_t kLongLine = 200 * 1024;

// Prefixes a line with a comment line so that the whole is at least kLongLine bytes.
std::string make_long(const std::string& line)
{
    return "#" + std::string(kLongLine, 'x') + "\n" + line;
}

std::string shell_line(const std::string& line, bool longPath)
{
    return longPath ? make_long(line) : line;
}

// Points fd at a file (or leaves it closed) for the lifetime of the object, then restores
// what the descriptor was before. The descriptor is inheritable, like one a caller holds.
class HeldDescriptor {
public:
    HeldDescriptor(int fd, const std::string& path, int flags) : fFd(fd)
    {
        fSaved = fcntl(fd, F_DUPFD_CLOEXEC, 100);
        int opened = open(path.c_str(), flags | O_CLOEXEC, 0644);
        bool held = opened == fd ? fcntl(fd, F_SETFD, 0) == 0 : dup2(opened, fd) == fd;
        if (!held)
            ADD_FAILURE() << "cannot hold " << path << " at " << fd;
        if (opened >= 0 && opened != fd)
            close(opened);
    }
    ~HeldDescriptor()
    {
        if (fSaved >= 0) {
            dup2(fSaved, fFd);
            close(fSaved);
        } else {
            close(fFd);
        }
    }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;

private:
    int fFd;
    int fSaved;
};

// Descriptors of this process that a spawned command inherits.
std::set<int> inheritable_descriptors()
{
    std::set<int> fds;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        int flags = fcntl(fd, F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0)
            fds.insert(fd);
    }
    return fds;
}

std::set<int> listed_descriptors(const std::string& listing)
{
    std::set<int> fds;
    size_t at = 0;
    while (at < listing.size()) {
        size_t end = listing.find('\n', at);
        if (end == std::string::npos)
            end = listing.size();
        if (end > at)
            fds.insert(std::stoi(listing.substr(at, end - at)));
        at = end + 1;
    }
    return fds;
}

// The third argument the shell was started with: the line itself, or the sourcing command.
std::string shell_argument(const std::string& argvFile)
{
    std::string argv = test::read_file(argvFile);
    size_t first = argv.find('\0');
    size_t second = argv.find('\0', first + 1);
    size_t third = argv.find('\0', second + 1);
    if (third == std::string::npos)
        return "(no third argument in " + argv + ")";
    return argv.substr(second + 1, third - second - 1);
}

// The digits of 3..9 that a command would not inherit from this process, highest first. The
// test runner may hold some of them itself.
std::vector<int> free_digits()
{
    std::vector<int> digits;
    for (int fd = 9; fd >= 3; --fd) {
        int flags = fcntl(fd, F_GETFD);
        if (flags < 0 || (flags & FD_CLOEXEC) != 0)
            digits.push_back(fd);
    }
    return digits;
}

// What the shell is given to run for a long line: it sources the script from the highest
// free digit, or, when that is the only free one (a sourced file would then stay open above 9
// in every command), reads it through a command substitution.
std::string long_line_argument()
{
    std::vector<int> digits = free_digits();
    if (digits.empty())
        return "(no free digit)";
    std::string digit = std::to_string(digits.front());
    return digits.size() > 1 ? ". /dev/fd/" + digit : "eval \"$(/bin/cat <&" + digit + ")\"";
}

// The caller's interrupt handling is part of what is tested, so every test starts from the
// default actions, whatever the test runner left.
class ShellTest : public testing::Test {
protected:
    void SetUp() override
    {
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        sigaction(SIGINT, &byDefault, &fOldInterrupt);
        sigaction(SIGQUIT, &byDefault, &fOldQuit);
    }
    void TearDown() override
    {
        sigaction(SIGINT, &fOldInterrupt, nullptr);
        sigaction(SIGQUIT, &fOldQuit, nullptr);
    }

    test::TempDir fDir;
    test::Watchdog fWatchdog{std::chrono::seconds(100)};

private:
    struct sigaction fOldInterrupt;
    struct sigaction fOldQuit;
};

struct StatusCase {
    const char* label;
    const char* line;
    int exitCode; // expected exit status, or -1 when a signal ends the shell
    int signal;
};

class ShellStatus : public ShellTest,
                    public testing::WithParamInterface<std::tuple<StatusCase, bool>> {};

TEST_P(ShellStatus, TheWaitStatusComesBack)
{
    const auto& [c, longPath] = GetParam();
    int status = run_shell_line(shell_line(c.line, longPath).c_str());
    if (c.exitCode >= 0) {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exitCode);
    } else {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
    }
}

const StatusCase kStatusCases[] = {
    {"exit3", "exit 3", 3, 0},
    {"empty", "", 0, 0},
    {"last_command", "true; false", 1, 0},
    {"unknown_command", "no-such-command-anywhere-here 2>/dev/null", 127, 0},
    {"killed", "kill -TERM $$", -1, SIGTERM},
    // The command gets default interrupt handling back...
    {"interrupted", "kill -INT $$", -1, SIGINT},
    // ...while the caller ignores interrupts and quits until the shell has finished.
    {"caller_ignores", "kill -INT $PPID; kill -QUIT $PPID; exit 7", 7, 0},
};

INSTANTIATE_TEST_SUITE_P(Lines, ShellStatus,
                         testing::Combine(testing::ValuesIn(kStatusCases), testing::Bool()),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).label) +
                                    (std::get<1>(p.param) ? "_long" : "_short");
                         });

TEST_F(ShellTest, NullLineRunsAnEmptyCommand)
{
    int status = run_shell_line(nullptr);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(ShellTest, IgnoredInterruptsStayIgnoredForTheCommand)
{
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, nullptr);
    int status = run_shell_line("kill -INT $$; exit 5");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 5);
    struct sigaction now;
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// A line of /proc/PID/status for a set of signals, as the kernel writes it. The C library's
// own two signals (32 and 33, below SIGRTMIN) are left out: its posix_spawn, where that starts
// the shell, leaves them ignored for the command.
std::string status_line(const char* name, const std::set<int>& signals)
{
    unsigned long long bits = 0;
    for (int signal : signals) {
        if (signal < 32 || signal >= SIGRTMIN)
            bits |= 1ULL << (signal - 1);
    }
    char line[64];
    snprintf(line, sizeof(line), "%s:\t%016llx\n", name, bits);
    return line;
}

// The signals of a line of /proc/PID/status ("SigIgn:\t0000000000000800").
std::set<int> signals_in(const std::string& status, const char* name)
{
    std::set<int> signals;
    size_t at = status.find(std::string("\n") + name + ":\t");
    if (at == std::string::npos) {
        ADD_FAILURE() << "no " << name << " in " << status;
        return signals;
    }
    unsigned long long bits = std::stoull(status.substr(at + strlen(name) + 3, 16), nullptr, 16);
    for (int signal = 1; signal <= 64; signal++) {
        if ((bits >> (signal - 1) & 1) != 0)
            signals.insert(signal);
    }
    return signals;
}

// Runs the line in a child of this process in which the kernel refuses clone3, as a sandbox's
// filter of system calls may (ENOSYS, so that the C library falls back to clone), and answers
// the child's wait status: the command's exit code, or 120 and up when the child could not
// refuse clone3 or the command did not end with a code. There the shell hand-over has to take
// its other way to the shell.
int run_where_clone3_is_refused(const std::string& line)
{
    fflush(stdout);
    pid_t child = fork();
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_clone3, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program = {sizeof(filter) / sizeof(filter[0]), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) != 0)
            _exit(120);
        if (syscall(SYS_clone3, nullptr, 0) != -1 || errno != ENOSYS)
            _exit(121);
        int status = run_shell_line(line.c_str());
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 122);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child)
        ADD_FAILURE() << "no child to refuse clone3 in: " << strerror(errno);
    return status;
}

// The program the shell starts has the signals that a fork and exec of the caller would give
// it, as system() promises: the caller's mask (without the SIGCHLD that the wait blocks), its
// ignored signals ignored, and every signal it handles back at the default action, SIGINT
// and SIGQUIT too, which the caller ignores only while it waits. So it has on both ways to the
// shell: where the kernel resets the handlers as it makes the child, and where clone3 is refused
// and the C library's posix_spawn does it.
TEST_F(ShellTest, TheCommandGetsTheCallersMaskAndIgnoredSignalsAndNoHandler)
{
    struct sigaction handled = {}, ignored = {}, oldUsr1, oldUsr2;
    handled.sa_handler = [](int) {};
    ignored.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &handled, &oldUsr1);
    sigaction(SIGUSR2, &ignored, &oldUsr2);
    sigset_t terminate, oldMask, mask;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &terminate, &oldMask);
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    std::set<int> blocked, ignoredNow;
    for (int signal = 1; signal <= 64; signal++) {
        struct sigaction action;
        if (sigismember(&mask, signal) == 1)
            blocked.insert(signal);
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
            ignoredNow.insert(signal);
    }
    ASSERT_TRUE(blocked.count(SIGTERM) == 1 && ignoredNow.count(SIGUSR2) == 1);
    const std::string expected = status_line("SigBlk", blocked) +
                                 status_line("SigIgn", ignoredNow) + status_line("SigCgt", {});

    // cat itself handles no signal: what it shows is what it was given.
    const std::string out = fDir / "out";
    for (bool refused : {false, true}) {
        for (bool longPath : {false, true}) {
            SCOPED_TRACE(std::string(refused ? "clone3 refused, " : "") +
                         (longPath ? "long line" : "short line"));
            test::write_file(out, "");
            std::string line = shell_line("exec cat /proc/self/status > " + out, longPath);
            int status = refused ? run_where_clone3_is_refused(line) : run_shell_line(line.c_str());
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            std::string all = test::read_file(out), shown;
            for (const char* name : {"SigBlk", "SigIgn", "SigCgt"})
                shown += status_line(name, signals_in(all, name));
            EXPECT_EQ(shown, expected) << all;
        }
    }

    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGUSR1, &oldUsr1, nullptr);
    sigaction(SIGUSR2, &oldUsr2, nullptr);
}

// Lines of these lengths run whole; the shell gets the line as its argument exactly while it
// fits into one exec argument (131072 bytes with the NUL), and sources it otherwise.
TEST_F(ShellTest, LinesOfAnyLengthRunWhole)
{
    const std::string out = fDir / "out";
    const std::string argv = fDir / "argv";
    const std::string tail = "' > " + out + "; cat /proc/$$/cmdline > " + argv;
    const std::string head = "printf %s '";
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz \"$`\\\n\t!*?;&|<>(){}[]~#%0123456789";
    const size_t sizes[] = {1000, 131071, 131072, 200 * 1024, 5 * 1024 * 1024};
    for (size_t size : sizes) {
        std::string payload;
        size_t payloadSize = size - head.size() - tail.size();
        payload.reserve(payloadSize);
        for (size_t i = 0; i < payloadSize; ++i)
            payload += alphabet[(i * 7 + i / 97) % alphabet.size()];
        const std::string line = head + payload + tail;
        ASSERT_EQ(line.size(), size);

        int status = run_shell_line(line.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << size;
        EXPECT_EQ(WEXITSTATUS(status), 0) << size;
        EXPECT_TRUE(test::read_file(out) == payload) << size << ": the payload arrived changed";
        if (size < 131072) {
            EXPECT_TRUE(shell_argument(argv) == line) << size;
        } else {
            EXPECT_EQ(shell_argument(argv), long_line_argument()) << size;
        }
    }
}

// Arguments and environment together have a limit of their own (a quarter of the stack's, at
// most 6 MiB): a line that fits into one argument but not beside a large environment is refused
// by execve in the child, and the line goes to the shell through its script instead.
TEST_F(ShellTest, ALineThatDoesNotFitBesideALargeEnvironmentRunsThroughTheScript)
{
    rlimit stack;
    ASSERT_EQ(getrlimit(RLIMIT_STACK, &stack), 0);
    size_t limit = std::min<size_t>(stack.rlim_cur / 4, 6 << 20);
    // The environment fills the limit but for half the line: the line fits alone, and the
    // environment beside a short argument, but not both.
    const size_t lineBytes = 120 * 1024, piece = 100 * 1024;
    std::vector<std::string> names;
    for (size_t left = limit - lineBytes / 2; left > 4096;) {
        names.push_back("KIT_SHELL_TEST_" + std::to_string(names.size()));
        size_t value = std::min<size_t>(piece, left - 4096);
        setenv(names.back().c_str(), std::string(value, 'e').c_str(), 1);
        left -= std::min(left, value + names.back().size() + 2 + sizeof(char*));
    }
    const std::string out = fDir / "out";
    std::string line =
        "#" + std::string(lineBytes, 'x') + "\nprintf '%s' \"${#KIT_SHELL_TEST_0}\" > " + out;
    int status = run_shell_line(line.c_str());
    for (const std::string& name : names)
        unsetenv(name.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(test::read_file(out), std::to_string(piece));
}

TEST_F(ShellTest, CommandInheritsStandardStreamsAndEnvironment)
{
    const std::string in = fDir / "in";
    const std::string out = fDir / "out";
    const std::string err = fDir / "err";
    test::write_file(in, "first line of input\nsecond\n");
    setenv("KIT_SHELL_TEST_VALUE", "a value with 'quotes', $dollar and blanks", 1);
    for (bool longPath : {false, true}) {
        {
            fflush(stdout);
            fflush(stderr);
            HeldDescriptor input(0, in, O_RDONLY);
            HeldDescriptor output(1, out, O_WRONLY | O_CREAT | O_TRUNC);
            HeldDescriptor error(2, err, O_WRONLY | O_CREAT | O_TRUNC);
            int status = run_shell_line(
                shell_line("read -r line; printf '%s|%s\\n' \"$line\" \"$KIT_SHELL_TEST_VALUE\"; "
                           "echo to-stderr >&2",
                           longPath)
                    .c_str());
            EXPECT_EQ(status, 0);
        }
        EXPECT_EQ(test::read_file(out),
                  "first line of input|a value with 'quotes', $dollar and blanks\n")
            << longPath;
        EXPECT_EQ(test::read_file(err), "to-stderr\n") << longPath;
    }
    unsetenv("KIT_SHELL_TEST_VALUE");
}

// Which descriptors a command started through the shell holds, with some of the free digits
// held open by the caller: exactly the caller's inheritable ones, the held ones still naming
// the caller's files, and no trace of the script on the long path.
struct HeldCase {
    const char* label;
    size_t free; // how many of the free digits to hold, from the highest; 99 for all but one
};

class ShellDescriptors : public ShellTest,
                         public testing::WithParamInterface<std::tuple<HeldCase, bool>> {};

TEST_P(ShellDescriptors, CommandSeesExactlyTheCallersInheritableDescriptors)
{
    const auto& [c, longPath] = GetParam();
    std::vector<int> digits = free_digits();
    if (digits.empty())
        GTEST_SKIP() << "the test runner holds all of the descriptors 3..9";
    size_t count = c.free == 99 ? digits.size() - 1 : c.free;
    if (count >= digits.size())
        GTEST_SKIP() << "the test runner holds too many of the descriptors 3..9";
    const std::string listing = fDir / "listing";
    const std::string argv = fDir / "argv";
    std::vector<std::unique_ptr<HeldDescriptor>> held;
    std::string line = "sh -c 'ls /proc/$$/fd' > " + listing + "; cat /proc/$$/cmdline > " + argv;
    for (size_t i = 0; i < count; ++i) {
        std::string fd = std::to_string(digits[i]);
        held.push_back(
            std::make_unique<HeldDescriptor>(digits[i], fDir / ("held" + fd), O_WRONLY | O_CREAT));
        line += "; echo via " + fd + " >&" + fd;
    }
    const std::set<int> expected = inheritable_descriptors();
    const std::string argument = long_line_argument();

    int status = run_shell_line(shell_line(line, longPath).c_str());
    EXPECT_EQ(status, 0);
    EXPECT_EQ(listed_descriptors(test::read_file(listing)), expected);
    for (size_t i = 0; i < count; ++i) {
        std::string fd = std::to_string(digits[i]);
        EXPECT_EQ(test::read_file(fDir / ("held" + fd)), "via " + fd + "\n");
    }
    if (longPath) {
        EXPECT_EQ(shell_argument(argv), argument);
    }
}

const HeldCase kHeldCases[] = {
    {"none", 0},
    {"highest", 1},
    {"three_highest", 3},
    {"all_but_one", 99},
};

INSTANTIATE_TEST_SUITE_P(Held, ShellDescriptors,
                         testing::Combine(testing::ValuesIn(kHeldCases), testing::Bool()),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).label) +
                                    (std::get<1>(p.param) ? "_long" : "_short");
                         });

// A held descriptor marked close-on-exec does not count as taken: the command would not get
// it anyway.
TEST_F(ShellTest, CloseOnExecDescriptorsAreFreeForTheScript)
{
    const std::string argv = fDir / "argv";
    HeldDescriptor nine(9, fDir / "nine", O_WRONLY | O_CREAT);
    fcntl(9, F_SETFD, FD_CLOEXEC);
    if (free_digits().size() < 2)
        GTEST_SKIP() << "the test runner holds too many of the descriptors 3..9";
    EXPECT_EQ(run_shell_line(make_long("cat /proc/$$/cmdline > " + argv).c_str()), 0);
    EXPECT_EQ(shell_argument(argv), ". /dev/fd/9");
    EXPECT_NE(fcntl(9, F_GETFD), -1) << "the caller's descriptor must stay open";
}

TEST_F(ShellTest, LongLineFailsWithAReasonWhenNoDigitIsFree)
{
    const std::string err = fDir / "err";
    const std::string out = fDir / "out";
    std::vector<std::unique_ptr<HeldDescriptor>> held;
    for (int fd = 3; fd <= 9; ++fd)
        held.push_back(std::make_unique<HeldDescriptor>(fd, fDir / "held", O_WRONLY | O_CREAT));
    int longStatus = 0;
    int shortStatus = 0;
    {
        fflush(stderr);
        HeldDescriptor error(2, err, O_WRONLY | O_CREAT | O_TRUNC);
        longStatus = run_shell_line(make_long("echo ran > " + out).c_str());
        shortStatus = run_shell_line("exit 4");
    }
    held.clear();
    EXPECT_EQ(longStatus, -1);
    EXPECT_FALSE(test::exists(out)) << "nothing may run";
    const std::string message = test::read_file(err);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
    ASSERT_TRUE(WIFEXITED(shortStatus));
    EXPECT_EQ(WEXITSTATUS(shortStatus), 4);
}

std::atomic<int> gInterruptsSeen{0};
void count_interrupt(int) { gInterruptsSeen.fetch_add(1); }

// Commands of several threads overlap. The caller keeps ignoring interrupts until the last of
// them has finished, and then has its own handler back.
TEST_F(ShellTest, ConcurrentCallsFromSeveralThreads)
{
    struct sigaction handler = {};
    handler.sa_handler = count_interrupt;
    sigemptyset(&handler.sa_mask);
    sigaction(SIGINT, &handler, nullptr);
    gInterruptsSeen = 0;

    constexpr int kThreads = 8;
    constexpr int kRuns = 6;
    std::vector<std::vector<int>> statuses(kThreads, std::vector<int>(kRuns, -2));
    int lateStatus = -2;
    std::vector<std::thread> threads;
    // Outlives every other command, then interrupts the caller.
    threads.emplace_back([&] { lateStatus = run_shell_line("sleep 1; kill -INT $PPID"); });
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < kRuns; ++r) {
                std::string line = "printf %s 'thread " + std::to_string(t) + " run " +
                                   std::to_string(r) + "' > " +
                                   fDir / ("out" + std::to_string(t) + "-" + std::to_string(r)) +
                                   "; exit " + std::to_string((t + r) % 5);
                statuses[t][r] = run_shell_line(shell_line(line, (t + r) % 2 == 1).c_str());
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(lateStatus, 0);
    EXPECT_EQ(gInterruptsSeen.load(), 0) << "an interrupt reached the caller while a command ran";
    for (int t = 0; t < kThreads; ++t) {
        for (int r = 0; r < kRuns; ++r) {
            ASSERT_TRUE(WIFEXITED(statuses[t][r])) << t << " " << r;
            EXPECT_EQ(WEXITSTATUS(statuses[t][r]), (t + r) % 5) << t << " " << r;
            EXPECT_EQ(test::read_file(fDir / ("out" + std::to_string(t) + "-" + std::to_string(r))),
                      "thread " + std::to_string(t) + " run " + std::to_string(r));
        }
    }
    struct sigaction now;
    sigaction(SIGINT, nullptr, &now);
    EXPECT_EQ(now.sa_handler, count_interrupt);
    raise(SIGINT);
    EXPECT_EQ(gInterruptsSeen.load(), 1);
}

} // namespace
