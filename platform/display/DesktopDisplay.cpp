#include "DesktopDisplay.h"

#include <Application.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#include "Fallback.h"
#include "Input.h"
#include "LooperCodes.h"

extern "C" {
// Exported by the Qt module: builds the back end on the calling thread, which becomes Qt's.
using desktop_open_t = kit::Display* (*)(std::string* error);
}

namespace kit {

namespace {

constexpr const char* kModule = "libkits_qt.so";
// How long a request from another thread waits for an application loop that has not started.
constexpr std::chrono::seconds kLoopStartWait{10};

std::atomic<bool> gLoaded{false};

bool on_main_thread() { return syscall(SYS_gettid) == getpid(); }

// The module lies beside the library that holds this code.
std::string module_path()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&make_desktop_display), &info) == 0 ||
        info.dli_fname == nullptr)
        return kModule;
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? kModule : self.substr(0, slash + 1) + kModule;
}

class DesktopDisplay final : public Display {
public:
    const char* name() const override { return "desktop"; }

    void window_shown(const WindowSnapshot& window) override
    {
        if (Display* backend = ready("show the window \"" + window.title + "\"")) {
            fallback::note_shown();
            backend->window_shown(window);
            return;
        }
        fallback::note_refused();
        // Nobody could ever close it: the window goes, so that the program does not hang.
        input::close(window.id);
    }

    void window_changed(const WindowSnapshot& window) override
    {
        if (Display* backend = loaded())
            backend->window_changed(window);
    }

    void window_closed(int32 window) override
    {
        if (Display* backend = loaded())
            backend->window_closed(window);
    }

    int32 run_alert(const AlertRequest& alert) override
    {
        if (Display* backend = ready("show an alert"))
            return backend->run_alert(alert);
        return fallback::alert(alert);
    }

    int32 run_menu(const MenuRequest& menu) override
    {
        if (Display* backend = ready("show the menu \"" + menu.name + "\"")) {
            fallback::note_shown();
            return backend->run_menu(menu);
        }
        fallback::note_refused();
        return -1;
    }

    // A beep alone does not load Qt: until Qt is up it rings the terminal's bell.
    void beep() override
    {
        if (Display* backend = loaded()) {
            backend->beep();
            return;
        }
        fallback::beep();
    }

    // Sizes come from the toolkit that draws the widgets; they are asked for only when a
    // window is laid out to be shown.
    const Metrics& metrics() const override
    {
        if (Display* backend = const_cast<DesktopDisplay*>(this)->ready("lay out a window"))
            return backend->metrics();
        return Display::metrics();
    }

    // Qt starts on the application's thread while the caller goes on: a pop-up menu is made
    // and filled before it is shown, and filling a long one takes as long as Qt's start.
    void prepare() override
    {
        {
            std::lock_guard lock(fMutex);
            if (fState != State::Unloaded || fLoadWanted || be_app == nullptr)
                return;
            // The application's own thread loads Qt when it gets to it; there, asking would
            // only load it at once, as showing does anyway.
            if ((fInLoop && find_thread(nullptr) == fLoopThread) || (!fInLoop && on_main_thread()))
                return;
            fLoadWanted = true;
        }
        be_app->PostMessage(kDisplayLoop);
    }

    bool wants_main_loop() const override { return true; }

    void run_main_loop(MainLoopHost& host) override
    {
        {
            std::lock_guard lock(fMutex);
            fLoopThread = find_thread(nullptr);
            fInLoop = true;
            fChanged.notify_all();
        }
        while (true) {
            Display* backend = nullptr;
            bool load = false;
            {
                std::lock_guard lock(fMutex);
                backend = fState == State::Ready ? fBackend : nullptr;
                load = fState == State::Unloaded && fLoadWanted;
            }
            if (backend != nullptr) {
                backend->run_main_loop(host);
                break;
            }
            if (load) {
                load_here();
                continue;
            }
            if (!host.pump_blocking())
                break;
        }
        std::lock_guard lock(fMutex);
        fInLoop = false;
        if (fState == State::Ready)
            fState = State::Closed;
        fChanged.notify_all();
    }

private:
    enum class State { Unloaded, Loading, Ready, Failed, Closed };

    Display* loaded() const
    {
        std::lock_guard lock(fMutex);
        return fState == State::Ready ? fBackend : nullptr;
    }

    // The back end, loaded now if need be; null (after a message on standard error) when it
    // cannot be had.
    Display* ready(const std::string& what)
    {
        std::unique_lock lock(fMutex);
        while (true) {
            switch (fState) {
            case State::Ready:
                return fBackend;
            case State::Failed:
                return refuse(lock, what, fError);
            case State::Closed:
                return refuse(lock, what, "the application's loop has ended");
            case State::Loading:
                fChanged.wait(lock);
                continue;
            case State::Unloaded:
                break;
            }
            thread_id self = find_thread(nullptr);
            // Qt belongs to the thread that runs the application's loop: load it here when
            // this is that thread, or the main thread before the loop has started.
            if ((fInLoop && self == fLoopThread) ||
                (!fInLoop && on_main_thread() && be_app != nullptr)) {
                lock.unlock();
                load_here();
                lock.lock();
                continue;
            }
            if (be_app == nullptr)
                return refuse(lock, what,
                              "no application is running (a BApplication must run "
                              "its loop for the desktop display)");
            fLoadWanted = true;
            lock.unlock();
            status_t posted = be_app->PostMessage(kDisplayLoop);
            lock.lock();
            if (posted != B_OK)
                return refuse(lock, what, "the application's loop does not take messages");
            auto deadline = std::chrono::steady_clock::now() + kLoopStartWait;
            // A running loop gets to the request in its own time; one that has not started
            // gets a while to start.
            while (fState == State::Unloaded || fState == State::Loading) {
                if (fInLoop || fState == State::Loading) {
                    fChanged.wait(lock);
                } else if (fChanged.wait_until(lock, deadline) == std::cv_status::timeout &&
                           !fInLoop && fState == State::Unloaded) {
                    return refuse(lock, what,
                                  "the application's loop did not start (BApplication::Run)");
                }
            }
        }
    }

    Display* refuse(std::unique_lock<std::mutex>& lock, const std::string& what,
                    const std::string& why)
    {
        // Said once: a window's layout asks many times.
        std::string message = "desktop display: cannot " + what + ": " + why;
        bool repeated = message == fLastRefusal;
        fLastRefusal = message;
        lock.unlock();
        if (!repeated)
            fprintf(stderr, "%s\n", message.c_str());
        return nullptr;
    }

    void load_here()
    {
        {
            std::lock_guard lock(fMutex);
            if (fState != State::Unloaded)
                return;
            fState = State::Loading;
        }
        std::string error;
        Display* backend = nullptr;
        std::string path = module_path();
        // Lazily bound, as a program linked to Qt would be: binding all of Qt at once is slow.
        void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror();
            error = "cannot load the Qt back end: " + std::string(why ? why : path);
        } else if (auto start = reinterpret_cast<desktop_open_t>(dlsym(module, "kit_desktop_open"));
                   start == nullptr) {
            error = path + " is no desktop back end";
        } else {
            backend = start(&error);
        }
        std::lock_guard lock(fMutex);
        fLoadWanted = false;
        if (backend != nullptr) {
            fBackend = backend; // lives as long as the process: other threads may hold it
            fState = State::Ready;
            gLoaded = true;
        } else {
            fError = error;
            fState = State::Failed;
        }
        fChanged.notify_all();
    }

    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    State fState = State::Unloaded;
    Display* fBackend = nullptr;
    std::string fError;
    std::string fLastRefusal;
    bool fLoadWanted = false;
    bool fInLoop = false;
    thread_id fLoopThread = -1;
};

} // namespace

std::unique_ptr<Display> make_desktop_display() { return std::make_unique<DesktopDisplay>(); }

bool desktop_backend_loaded() { return gLoaded; }

} // namespace kit
