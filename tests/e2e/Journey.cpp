/*
 * Plays a scripted user against a real program and gathers what it printed and showed. Each run
 * writes its script to a newly numbered file in the journey's folder, names that file in the
 * environment variable its backend calls for, and reads the transcript back once the process has
 * ended. A terminal run also gets a pseudo-terminal that lasts as long as the process, with a
 * thread emptying it. The settings and files folders belong to the journey and not to a run, so a
 * later run finds what an earlier one stored.
 */
#include "Journey.h"

#include <Node.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace test {

namespace {

// A pseudo-terminal that nobody types on: what a program draws on it is read and dropped, so
// that the program never waits for its terminal to take more.
class PseudoTerminal {
public:
    PseudoTerminal(int cols, int rows)
    {
        fMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (fMaster < 0 || grantpt(fMaster) != 0 || unlockpt(fMaster) != 0 ||
            ptsname_r(fMaster, name, sizeof(name)) != 0) {
            ADD_FAILURE() << "cannot make a pseudo-terminal: " << strerror(errno);
            // The object stays usable for its destructor: the name is empty, no thread was
            // started, and descriptors still at -1 are not closed.
            return;
        }
        fName = name;
        struct winsize size = {};
        size.ws_col = static_cast<unsigned short>(cols);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(fMaster, TIOCSWINSZ, &size);
        // Held open here as well, so that the terminal does not hang up between the programs
        // that have it open.
        fSlave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        fReader = std::thread([this] { drop_output(); });
    }
    ~PseudoTerminal()
    {
        // The order matters: the thread is told to stop and joined before the descriptors are
        // closed, so it cannot poll or read a descriptor that is already gone.
        fStop = true;
        if (fReader.joinable())
            fReader.join();
        for (int fd : {fSlave, fMaster}) {
            if (fd >= 0)
                close(fd);
        }
    }
    const std::string& name() const { return fName; }

private:
    void drop_output()
    {
        char buffer[4096];
        while (!fStop) {
            struct pollfd fds = {fMaster, POLLIN, 0};
            // The 20 ms limit lets the loop look at fStop while the terminal is quiet, which
            // bounds the wait in the destructor's join.
            if (poll(&fds, 1, 20) > 0 && (fds.revents & POLLIN) &&
                read(fMaster, buffer, sizeof(buffer)) < 0 && errno != EINTR && errno != EAGAIN)
                break;
        }
    }

    int fMaster = -1;
    int fSlave = -1;
    std::string fName;
    std::atomic<bool> fStop{false};
    std::thread fReader;
};

} // namespace

Journey::Journey(Backend backend) : fBackend(backend)
{
    mkdir(settings().c_str(), 0700);
    mkdir(files().c_str(), 0700);
}

ProcessResult Journey::run(const std::vector<std::string>& argv,
                           const std::vector<std::string>& script,
                           const std::vector<std::string>& env, const std::string& timeout)
{
    std::string number = std::to_string(++fRuns);
    std::string scriptFile = fDir / ("script" + number);
    std::string transcriptFile = fDir / ("transcript" + number);
    std::string text;
    for (const std::string& line : script)
        text += line + "\n";
    write_file(scriptFile, text);
    // The transcript exists, empty, before the program starts, and holds nothing of an earlier
    // run.
    write_file(transcriptFile, "");
    std::vector<std::string> all = {"XDG_CONFIG_HOME=" + settings(),
                                    "UI_TRANSCRIPT=" + transcriptFile, "UI_TIMEOUT=" + timeout};
    switch (fBackend) {
    case Backend::Scripted:
        all.push_back("UI_SCRIPT=" + scriptFile);
        break;
    case Backend::Desktop:
        all.insert(all.end(),
                   {"UI_SCRIPT=", "UI_DESKTOP_SCRIPT=" + scriptFile, "QT_QPA_PLATFORM=offscreen"});
        break;
    case Backend::Terminal:
        all.insert(all.end(),
                   {"UI_SCRIPT=", "UI_TERMINAL_SCRIPT=" + scriptFile, "TERM=xterm-256color"});
        break;
    }
    all.insert(all.end(), env.begin(), env.end());
    ProcessResult result;
    if (fBackend == Backend::Terminal) {
        PseudoTerminal terminal(80, 24);
        result = run_process(argv, all, files(), "", terminal.name());
    } else {
        result = run_process(argv, all, files());
    }
    transcript = read_file(transcriptFile);
    return result;
}

std::string program(const std::string& name) { return build_dir() + "/bin/" + name; }

std::string copy_with_attributes(const std::string& from, const std::string& to)
{
    ProcessResult copied = run_process({"/bin/cp", "-a", from, to});
    EXPECT_EQ(copied.status, 0) << copied.err;
    return to;
}

void store_command(const std::string& image, const std::string& command, uint32_t type)
{
    BNode node(image.c_str());
    ASSERT_EQ(node.InitCheck(), B_OK) << image;
    // The value is stored without a terminating null: "echo old" is written as 8 bytes, and a
    // short write fails the test.
    ASSERT_EQ(node.WriteAttr("sv:command", type, 0, command.data(), command.size()),
              static_cast<ssize_t>(command.size()));
}

} // namespace test
