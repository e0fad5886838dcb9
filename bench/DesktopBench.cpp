// bench_desktop: the add-on's menu on the desktop against a minimal Qt program, side by side.
// Each program runs on a real X server (DISPLAY, or an Xvfb started here) with a small
// preloaded probe that reports the first window it maps; the time from starting the program to
// that moment and the program's peak memory then are taken, over several rounds. It also runs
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
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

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

// A program started with the map probe preloaded, which reports each window it maps.
struct probed {
    pid_t pid = -1;
    int probe = -1; // read end: one byte per window mapped
    Clock::time_point start;
};

probed launch(const std::vector<std::string>& argv, std::vector<std::string> env)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        perror("pipe");
        exit(1);
    }
    fcntl(pipe_fds[0], F_SETFD, FD_CLOEXEC);
    env.push_back("LD_PRELOAD=" + kBuild + "/bench/libbench_map_probe.so");
    env.push_back("BENCH_PROBE_FD=" + std::to_string(pipe_fds[1]));
    probed p;
    p.start = Clock::now();
    p.pid = spawn(argv, env);
    close(pipe_fds[1]);
    p.probe = pipe_fds[0];
    return p;
}

// Waits for the program's next window on the screen; answers when it came, or false.
bool next_map(const probed& p, int timeout_ms, Clock::time_point* when)
{
    pollfd wait{p.probe, POLLIN, 0};
    char byte = 0;
    if (poll(&wait, 1, timeout_ms) != 1 || read(p.probe, &byte, 1) != 1)
        return false;
    *when = Clock::now();
    return true;
}

void finish(probed* p)
{
    close(p->probe);
    kill(p->pid, SIGKILL);
    waitpid(p->pid, nullptr, 0);
}

double ms_between(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Runs a program until it maps its first window; answers the time to then and the peak memory.
Sample until_mapped(const std::vector<std::string>& argv, std::vector<std::string> env)
{
    probed p = launch(argv, std::move(env));
    Sample sample;
    Clock::time_point mapped;
    if (next_map(p, 30000, &mapped)) {
        sample.ms = ms_between(p.start, mapped);
        sample.peak_kib = peak_kib(p.pid);
    } else {
        fprintf(stderr, "bench_desktop: %s showed nothing within 30 s\n", argv[0].c_str());
        sample.ms = -1;
    }
    finish(&p);
    return sample;
}

// Clicks on the X screen through the test extension, as the server would get it from a mouse.
// Both libraries are loaded when the bench runs, so that it needs no headers of them.
class x_clicker {
public:
    explicit x_clicker(const std::string& display)
    {
        void* x11 = dlopen("libX11.so.6", RTLD_NOW);
        void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
        if (x11 == nullptr || xtst == nullptr)
            return;
        auto open = reinterpret_cast<void* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
        fSync = reinterpret_cast<int (*)(void*, int)>(dlsym(x11, "XSync"));
        fMotion = reinterpret_cast<int (*)(void*, int, int, int, unsigned long)>(
            dlsym(xtst, "XTestFakeMotionEvent"));
        fButton = reinterpret_cast<int (*)(void*, unsigned, int, unsigned long)>(
            dlsym(xtst, "XTestFakeButtonEvent"));
        if (open != nullptr && fSync != nullptr && fMotion != nullptr && fButton != nullptr)
            fDisplay = open(display.c_str());
    }

    bool works() const { return fDisplay != nullptr; }

    // Moves the pointer to (x, y), then presses and releases the first button; answers when
    // the press left for the server.
    Clock::time_point click(int x, int y)
    {
        fMotion(fDisplay, -1, x, y, 0);
        fSync(fDisplay, 0);
        usleep(50000);
        Clock::time_point pressed = Clock::now();
        fButton(fDisplay, 1, 1, 0);
        fSync(fDisplay, 0);
        fButton(fDisplay, 1, 0, 0);
        fSync(fDisplay, 0);
        return pressed;
    }

private:
    void* fDisplay = nullptr;
    int (*fSync)(void*, int) = nullptr;
    int (*fMotion)(void*, int, int, int, unsigned long) = nullptr;
    int (*fButton)(void*, unsigned, int, unsigned long) = nullptr;
};

// Runs a program until its window is up and settled, clicks at (x, y) on the screen as a user
// would, and answers how long the pop-up that opens there takes to appear.
double popup_after_click(const std::vector<std::string>& argv, std::vector<std::string> env,
                         x_clicker& mouse, int x, int y)
{
    probed p = launch(argv, std::move(env));
    Clock::time_point mapped, opened;
    double ms = -1;
    if (next_map(p, 30000, &mapped)) {
        usleep(700000);
        Clock::time_point clicked = mouse.click(x, y);
        if (next_map(p, 10000, &opened))
            ms = ms_between(clicked, opened);
    }
    if (ms < 0)
        fprintf(stderr, "bench_desktop: %s opened no pop-up\n", argv[0].c_str());
    finish(&p);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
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

} // namespace

int main(int argc, char** argv)
{
    int rounds = argc > 1 ? atoi(argv[1]) : 15;
    std::string display = getenv("DISPLAY") ? getenv("DISPLAY") : "";
    pid_t xvfb = -1;
    if (display.empty()) {
        xvfb = start_xvfb(&display);
        if (xvfb < 0) {
            fprintf(stderr, "bench_desktop: no DISPLAY and no Xvfb\n");
            return 1;
        }
    }
    fs::path work = fs::temp_directory_path() / ("bench_desktop." + std::to_string(getpid()));
    fs::create_directories(work / "settings" / "Ovelsted-Kestrune");
    for (int i = 0; i < kCommands; i++) {
        char name[32];
        snprintf(name, sizeof(name), "command-%04d", i);
        std::ofstream(work / "settings" / "Ovelsted-Kestrune" / name) << "true";
    }
    std::ofstream(work / "selected") << "";
    std::vector<std::string> env = {"DISPLAY=" + display, "UI_SCRIPT=", "UI_DESKTOP_SCRIPT=",
                                    "XDG_CONFIG_HOME=" + (work / "settings").string()};
    std::vector<std::string> addOn = {kBuild + "/bin/run-addon", kBuild + "/bin/Kestrune",
                                      (work / "selected").string()};
    std::vector<std::string> minimal = {kBuild + "/bench/bench_qt_menu", std::to_string(kCommands)};

    std::vector<double> addOnMs, minimalMs;
    long addOnPeak = 0, minimalPeak = 0;
    // A round of each first, to have the files in the page cache, then alternating.
    until_mapped(addOn, env);
    until_mapped(minimal, env);
    for (int i = 0; i < rounds; i++) {
        Sample a = until_mapped(addOn, env);
        Sample m = until_mapped(minimal, env);
        if (a.ms < 0 || m.ms < 0)
            break;
        addOnMs.push_back(a.ms);
        minimalMs.push_back(m.ms);
        addOnPeak = std::max(addOnPeak, a.peak_kib);
        minimalPeak = std::max(minimalPeak, m.peak_kib);
    }

    // The editor as a program, its Commands pop-up clicked open, against a Qt combo box.
    std::vector<std::string> editor = {kBuild + "/bin/Kestrune"};
    std::vector<std::string> combo = {kBuild + "/bench/bench_qt_combo", std::to_string(kCommands)};
    std::vector<double> editorMs, comboMs;
    x_clicker mouse(display);
    for (int i = 0; mouse.works() && i < std::max(3, rounds / 2); i++) {
        double e = popup_after_click(editor, env, mouse, kFieldX, kFieldY);
        double c = popup_after_click(combo, env, mouse, kFieldX, kFieldY);
        if (e < 0 || c < 0)
            break;
        editorMs.push_back(e);
        comboMs.push_back(c);
    }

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

    if (addOnMs.size() != static_cast<size_t>(rounds)) {
        fs::remove_all(work);
        if (xvfb > 0)
            kill(xvfb, SIGTERM);
        return 1;
    }
    double a = median(addOnMs), m = median(minimalMs);
    printf("Desktop back end, %d commands, %d rounds, X display %s\n", kCommands, rounds,
           display.c_str());
    printf("%-34s %18s %18s %8s\n", "", "run-addon Kestrune", "minimal Qt menu", "ratio");
    printf("%-34s %15.1f ms %15.1f ms %8.2f   (goal <= 1.15)\n", "start to menu on screen (median)",
           a, m, a / m);
    printf("%-34s %14.1f MiB %14.1f MiB %8.2f   (goal <= 1.15)\n", "peak memory (max of rounds)",
           addOnPeak / 1024.0, minimalPeak / 1024.0,
           static_cast<double>(addOnPeak) / static_cast<double>(minimalPeak));
    if (!editorMs.empty()) {
        double e = median(editorMs), c = median(comboMs);
        printf("%-34s %18s %18s %8s\n", "", "Kestrune's editor", "Qt combo box", "ratio");
        printf("%-34s %15.1f ms %15.1f ms %8.2f   (goal <= 1.20)\n",
               "click to pop-up on screen (median)", e, c, e / c);
    } else {
        printf("(the pop-up was not measured: %s)\n",
               mouse.works() ? "it did not open" : "no libXtst.so.6 to click with");
    }
    printf("Solvane add-on with a stored command: %.1f ms, exit %d, Qt libraries mapped: %s%s\n",
           solvaneMs, WIFEXITED(status) ? WEXITSTATUS(status) : -1, count.c_str(),
           count == "0" ? " (Qt not loaded)" : "  << Qt WAS LOADED");
    fs::remove_all(work);
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return count == "0" ? 0 : 1;
}
