// bench_desktop: the add-on's menu on the desktop against a minimal Qt program, side by side.
// Each program runs on a real X server (an Xvfb started here, or DISPLAY without one), which
// the bench watches for windows being mapped (MapNotify on the root window): the time from
// starting the program to its first window on the screen and the program's peak memory then
// are taken, over several rounds, for a menu of 20 and one of 10,000 commands. It also runs
// Solvane's add-on path with a stored command and shows that Qt stays out of it.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

#include "Rounds.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kBuild = KIT_BUILD_DIR;
constexpr int kCommands = 10000;
// Where the editor's Commands field lies on the screen, and the yardstick's combo box.
constexpr int kFieldX = 100 + 250, kFieldY = 100 + 16;

struct Sample {
    double ms = 0;
    long peak_kib = 0;
};

long peak_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    pid_t pid = fork();
    if (pid != 0)
        return pid;
    for (const std::string& entry : env)
        putenv(const_cast<char*>(entry.c_str()));
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
}

// Watches an X server's root window for windows being mapped on it: pop-up menus and top-level
// windows alike are its children, and the server tells at once when one is mapped.
class map_watcher {
public:
    explicit map_watcher(const std::string& display)
    {
        fDisplay = XOpenDisplay(display.c_str());
        if (fDisplay == nullptr)
            return;
        XSelectInput(fDisplay, DefaultRootWindow(fDisplay), SubstructureNotifyMask);
        XSync(fDisplay, False);
    }
    ~map_watcher()
    {
        if (fDisplay != nullptr)
            XCloseDisplay(fDisplay);
    }
    map_watcher(const map_watcher&) = delete;
    map_watcher& operator=(const map_watcher&) = delete;

    bool works() const { return fDisplay != nullptr; }

    // Drops what the server said so far.
    void forget()
    {
        XSync(fDisplay, False);
        while (XPending(fDisplay) > 0) {
            XEvent event;
            XNextEvent(fDisplay, &event);
        }
    }

    // Waits for the next window mapped; answers when the server said so, or false.
    bool next_map(int timeout_ms, Clock::time_point* when)
    {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (true) {
            while (XPending(fDisplay) > 0) {
                XEvent event;
                XNextEvent(fDisplay, &event);
                if (event.type == MapNotify) {
                    *when = Clock::now();
                    return true;
                }
            }
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            pollfd readable{ConnectionNumber(fDisplay), POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) != 1)
                return false;
        }
    }

private:
    Display* fDisplay = nullptr;
};

// A program started for the bench and when it was started.
struct started {
    pid_t pid = -1;
    Clock::time_point at;
};

started launch(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    started s;
    s.at = Clock::now();
    s.pid = spawn(argv, env);
    return s;
}

void finish(const started& s)
{
    kill(s.pid, SIGKILL);
    waitpid(s.pid, nullptr, 0);
}

double ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs a program until it maps its first window; answers the time to then and the peak memory.
Sample until_mapped(map_watcher& screen, const std::vector<std::string>& argv,
                    const std::vector<std::string>& env)
{
    screen.forget();
    started s = launch(argv, env);
    Sample sample;
    Clock::time_point mapped;
    if (screen.next_map(30000, &mapped)) {
        sample.ms = ms_between(s.at, mapped);
        sample.peak_kib = peak_kib(s.pid);
    } else {
        fprintf(stderr, "bench_desktop: %s showed nothing within 30 s\n", argv[0].c_str());
        sample.ms = -1;
    }
    finish(s);
    return sample;
}

// Clicks on the X screen through the test extension, as the server would get it from a mouse.
// The extension's library is loaded when the bench runs, so that it needs no headers of it.
class x_clicker {
public:
    explicit x_clicker(const std::string& display)
    {
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (xtst == nullptr)
            return;
        fMotion = reinterpret_cast<int (*)(Display*, int, int, int, unsigned long)>(
            dlsym(xtst, "XTestFakeMotionEvent"));
        fButton = reinterpret_cast<int (*)(Display*, unsigned, int, unsigned long)>(
            dlsym(xtst, "XTestFakeButtonEvent"));
        if (fMotion != nullptr && fButton != nullptr)
            fDisplay = XOpenDisplay(display.c_str());
    }
    ~x_clicker()
    {
        if (fDisplay != nullptr)
            XCloseDisplay(fDisplay);
    }
    x_clicker(const x_clicker&) = delete;
    x_clicker& operator=(const x_clicker&) = delete;

    bool works() const { return fDisplay != nullptr; }

    // Moves the pointer to (x, y), then presses and releases the first button; answers when
    // the press left for the server.
    Clock::time_point click(int x, int y)
    {
        fMotion(fDisplay, -1, x, y, 0);
        XSync(fDisplay, False);
        usleep(50000);
        Clock::time_point pressed = Clock::now();
        fButton(fDisplay, 1, 1, 0);
        XSync(fDisplay, False);
        fButton(fDisplay, 1, 0, 0);
        XSync(fDisplay, False);
        return pressed;
    }

private:
    Display* fDisplay = nullptr;
    int (*fMotion)(Display*, int, int, int, unsigned long) = nullptr;
    int (*fButton)(Display*, unsigned, int, unsigned long) = nullptr;
};

// Runs a program until its window is up and settled, clicks at (x, y) on the screen as a user
// would, and answers how long the pop-up that opens there takes to appear.
double popup_after_click(map_watcher& screen, const std::vector<std::string>& argv,
                         const std::vector<std::string>& env, x_clicker& mouse, int x, int y)
{
    screen.forget();
    started s = launch(argv, env);
    Clock::time_point mapped, opened;
    double ms = -1;
    if (screen.next_map(30000, &mapped)) {
        usleep(700000);
        screen.forget();
        Clock::time_point clicked = mouse.click(x, y);
        if (screen.next_map(10000, &opened))
            ms = ms_between(clicked, opened);
    }
    if (ms < 0)
        fprintf(stderr, "bench_desktop: %s opened no pop-up\n", argv[0].c_str());
    finish(s);
    return ms;
}

// An X server for the bench when there is none. Xvfb picks a free display number itself and
// writes it to the pipe once it takes connections, so benches running side by side never
// reach for the same one.
pid_t start_xvfb(std::string* display)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return -1;
    fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
    pid_t pid = spawn({"/usr/bin/Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0",
                       "1280x1024x24", "-nolisten", "tcp"},
                      {});
    close(pipe_fds[1]);
    std::string number;
    pollfd ready{pipe_fds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 10000) == 1 && read(pipe_fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipe_fds[0]);
    if (number.empty()) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return -1;
    }
    *display = ":" + number;
    return pid;
}

// A settings folder with that many commands for Kestrune.
fs::path settings_with(const fs::path& work, int commands)
{
    fs::path settings = work / ("settings-" + std::to_string(commands));
    fs::create_directories(settings / "Ovelsted-Kestrune");
    for (int i = 0; i < commands; i++) {
        char name[32];
        snprintf(name, sizeof(name), "command-%04d", i);
        std::ofstream(settings / "Ovelsted-Kestrune" / name) << "true";
    }
    return settings;
}

struct menu_figures {
    std::vector<double> addOn, minimal;
    long addOnPeak = 0, minimalPeak = 0;
};

// Kestrune's menu of count commands through run-addon against the minimal Qt program showing
// the same menu, alternating, after a round of each to have the files in the page cache.
bool compare_menus(map_watcher& screen, const fs::path& work, const std::string& display, int count,
                   int rounds, menu_figures* out)
{
    std::vector<std::string> env = {"DISPLAY=" + display, "UI_SCRIPT=", "UI_DESKTOP_SCRIPT=",
                                    "XDG_CONFIG_HOME=" + settings_with(work, count).string()};
    std::vector<std::string> addOn = {kBuild + "/bin/run-addon", kBuild + "/bin/Kestrune",
                                      (work / "selected").string()};
    std::vector<std::string> minimal = {kBuild + "/bench/bench_qt_menu", std::to_string(count)};
    until_mapped(screen, addOn, env);
    until_mapped(screen, minimal, env);
    for (int i = 0; i < rounds; i++) {
        Sample a = until_mapped(screen, addOn, env);
        Sample m = until_mapped(screen, minimal, env);
        if (a.ms < 0 || m.ms < 0)
            return false;
        out->addOn.push_back(a.ms);
        out->minimal.push_back(m.ms);
        out->addOnPeak = std::max(out->addOnPeak, a.peak_kib);
        out->minimalPeak = std::max(out->minimalPeak, m.peak_kib);
    }
    return true;
}

void print_menus(const char* what, const menu_figures& f, double goal, bool memory)
{
    double a = bench::median(f.addOn), m = bench::median(f.minimal);
    printf("%-40s %15.1f ms %15.1f ms %8.2f   (goal <= %.2f)%s\n", what, a, m, a / m, goal,
           a / m <= goal ? "" : "  << over");
    if (memory) {
        double ratio = static_cast<double>(f.addOnPeak) / static_cast<double>(f.minimalPeak);
        printf("%-40s %14.1f MiB %14.1f MiB %8.2f   (goal <= 1.15)%s\n",
               "  peak memory (max of rounds)", f.addOnPeak / 1024.0, f.minimalPeak / 1024.0, ratio,
               ratio <= 1.15 ? "" : "  << over");
    }
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 15;
    bench::print_load();
    // A server of its own, on which nothing else maps windows; DISPLAY only without Xvfb.
    std::string display;
    pid_t xvfb = start_xvfb(&display);
    if (xvfb < 0) {
        display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
        if (display.empty()) {
            fprintf(stderr, "bench_desktop: no Xvfb and no DISPLAY\n");
            return 1;
        }
    }
    // The connections to the server close before it goes: the block ends before Xvfb does.
    auto screen = std::make_unique<map_watcher>(display);
    if (!screen->works()) {
        fprintf(stderr, "bench_desktop: cannot connect to the X display %s\n", display.c_str());
        return 1;
    }
    fs::path work = fs::temp_directory_path() / ("bench_desktop." + std::to_string(getpid()));
    fs::create_directories(work);
    std::ofstream(work / "selected") << "";

    menu_figures few, many;
    bool measured = compare_menus(*screen, work, display, 20, rounds, &few) &&
                    compare_menus(*screen, work, display, kCommands, rounds, &many);

    // The editor as a program, its Commands pop-up clicked open, against a Qt combo box.
    std::vector<std::string> env = {
        "DISPLAY=" + display, "UI_SCRIPT=", "UI_DESKTOP_SCRIPT=",
        "XDG_CONFIG_HOME=" + (work / ("settings-" + std::to_string(kCommands))).string()};
    std::vector<std::string> editor = {kBuild + "/bin/Kestrune"};
    std::vector<std::string> combo = {kBuild + "/bench/bench_qt_combo", std::to_string(kCommands)};
    std::vector<double> editorMs, comboMs;
    bool clicks = false;
    {
        x_clicker mouse(display);
        clicks = mouse.works();
        for (int i = 0; measured && clicks && i < std::max(3, rounds / 2); i++) {
            double e = popup_after_click(*screen, editor, env, mouse, kFieldX, kFieldY);
            double c = popup_after_click(*screen, combo, env, mouse, kFieldX, kFieldY);
            if (e < 0 || c < 0)
                break;
            editorMs.push_back(e);
            comboMs.push_back(c);
        }
    }
    screen.reset();

    // Solvane with a stored command: the command itself counts the Qt libraries in its host.
    fs::path solvane = work / "Solvane";
    // With its attributes: its signature is how it finds its own file.
    pid_t copy = spawn({"/bin/cp", "-a", kBuild + "/bin/Solvane", solvane.string()}, {});
    waitpid(copy, nullptr, 0);
    std::string command =
        "CSTRgrep -c libQt6 /proc/$PPID/maps > " + (work / "count").string() + "; true";
    setxattr(solvane.c_str(), "user.sv:command", command.data(), command.size(), 0);
    Clock::time_point start = Clock::now();
    pid_t pid =
        spawn({kBuild + "/bin/run-addon", solvane.string(), (work / "selected").string()}, env);
    int status = 0;
    waitpid(pid, &status, 0);
    double solvaneMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::string count;
    std::ifstream(work / "count") >> count;

    fs::remove_all(work);
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    if (!measured)
        return 1;
    printf("Desktop back end, %d rounds side by side, medians, X display %s\n", rounds,
           display.c_str());
    printf("%-40s %18s %18s %8s\n", "", "run-addon Kestrune", "minimal Qt menu", "ratio");
    print_menus("start to menu of 20 on screen", few, 1.00, false);
    print_menus("start to menu of 10,000 on screen", many, 1.15, true);
    if (!editorMs.empty()) {
        double e = bench::median(editorMs), c = bench::median(comboMs);
        printf("%-40s %18s %18s %8s\n", "", "Kestrune's editor", "Qt combo box", "ratio");
        printf("%-40s %15.1f ms %15.1f ms %8.2f   (goal <= 1.20)%s\n",
               "click to pop-up of 10,000 on screen", e, c, e / c, e / c <= 1.2 ? "" : "  << over");
    } else {
        printf("(the pop-up was not measured: %s)\n",
               clicks ? "it did not open" : "no libXtst.so.6 to click with");
    }
    printf("Solvane add-on with a stored command: %.1f ms, exit %d, Qt libraries mapped: %s%s\n",
           solvaneMs, WIFEXITED(status) ? WEXITSTATUS(status) : -1, count.c_str(),
           count == "0" ? " (Qt not loaded)" : "  << Qt WAS LOADED");
    bench::print_load();
    return count == "0" ? 0 : 1;
}
