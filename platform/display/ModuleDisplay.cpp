#include "ModuleDisplay.h"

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

#include "AppDisplay.h"
#include "Fallback.h"
#include "Input.h"
#include "LoopOnDemand.h"
#include "LooperCodes.h"

namespace kit {

namespace {

using open_t = Display* (*)(std::string* error);
using begin_t = void (*)(Display* display);

// How long a request from another thread waits for an application loop that has not started.
constexpr std::chrono::seconds kLoopStartWait{10};

bool on_main_thread() { return syscall(SYS_gettid) == getpid(); }

// The module lies beside the library that holds this code.
std::string module_path(const char* module)
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&make_module_display), &info) == 0 ||
        info.dli_fname == nullptr)
        return module;
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? module : self.substr(0, slash + 1) + module;
}

class ModuleDisplay final : public Display {
public:
    ModuleDisplay(const ModuleBackend& backend, std::unique_ptr<Display> standIn)
        : fBackend(backend), fStandIn(std::move(standIn))
    {
    }

    const char* name() const override { return fBackend.name; }

    void window_shown(const WindowPicture& window) override
    {
        if (Display* backend = ready("show the window \"" + window.title + "\"")) {
            if (backend != fStandIn.get())
                fallback::note_shown();
            backend->window_shown(window);
            say_why(backend);
            return;
        }
        fallback::note_refused();
        // Nobody could ever close it: the window goes, so that the program does not hang.
        input::close(window.id);
    }

    void window_changed(const WindowPicture& window) override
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
        if (Display* backend = ready("show an alert")) {
            int32 answer = backend->run_alert(alert);
            say_why(backend);
            return answer;
        }
        return fallback::alert(alert);
    }

    int32 run_menu(const MenuRequest& menu) override
    {
        if (Display* backend = ready("show the menu \"" + menu.name + "\"")) {
            if (backend != fStandIn.get())
                fallback::note_shown();
            int32 answer = backend->run_menu(menu);
            say_why(backend);
            return answer;
        }
        fallback::note_refused();
        return -1;
    }

    // A beep alone does not load the module.
    void beep() override
    {
        if (Display* backend = loaded())
            backend->beep();
        else
            fBackend.beep();
    }

    // Measures that only the back end knows are asked for only when a window is laid out to
    // be shown; when the back end cannot be had, showing the window says why.
    const Metrics& metrics() const override
    {
        if (fBackend.metrics != nullptr)
            return fBackend.metrics();
        if (Display* backend = const_cast<ModuleDisplay*>(this)->ready("", false))
            return backend->metrics();
        return Display::metrics();
    }

    // A back end on the application's loop starts there while the caller goes on: a pop-up
    // menu is made and filled before it is shown, and filling a long one takes as long as a
    // toolkit's start.
    void prepare() override
    {
        if (!fBackend.main_loop)
            return;
        {
            std::lock_guard lock(fMutex);
            if (fState != State::Unloaded || fLoadWanted || be_app == nullptr)
                return;
            // The application's own thread loads it when it gets to it; there, asking would
            // only load it at once, as showing does anyway.
            if (on_loop_thread())
                return;
            fLoadWanted = true;
        }
        loop_on_demand::start();
        be_app->PostMessage(kDisplayLoop);
    }

    bool can_show() const override
    {
        std::lock_guard lock(fMutex);
        if (fState == State::Failed)
            return fStandIn != nullptr && fStandIn->can_show();
        return fState != State::Closed;
    }

    bool wants_main_loop() const override { return fBackend.main_loop; }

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
                backend = fState == State::Ready ? fLoaded : nullptr;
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

    // The thread that runs the application's loop; before it has started, the main thread,
    // unless the loop is to start on a thread of its own (LoopOnDemand.h). With fMutex held.
    bool on_loop_thread() const
    {
        if (fInLoop)
            return find_thread(nullptr) == fLoopThread;
        return on_main_thread() && !loop_on_demand::runs_elsewhere();
    }

    // The back end when it is up, or the display standing in for it when it could not be had.
    Display* loaded() const
    {
        std::lock_guard lock(fMutex);
        return fState == State::Ready                           ? fLoaded
               : fState == State::Failed && fStandIn != nullptr ? fStandIn.get()
                                                                : nullptr;
    }

    // The back end, loaded now if need be, or the display standing in for it; null when neither
    // can be had, after a message on standard error that it cannot do `what` when `say`.
    Display* ready(const std::string& what, bool say = true)
    {
        std::unique_lock lock(fMutex);
        while (true) {
            switch (fState) {
            case State::Ready:
                return fLoaded;
            case State::Failed:
                if (fStandIn != nullptr)
                    return fStandIn.get();
                return refuse(lock, say, what, fError);
            case State::Closed:
                return refuse(lock, say, what, "the application's loop has ended");
            case State::Loading:
                fChanged.wait(lock);
                continue;
            case State::Unloaded:
                break;
            }
            if (!fBackend.main_loop || (on_loop_thread() && (fInLoop || be_app != nullptr))) {
                lock.unlock();
                load_here();
                lock.lock();
                continue;
            }
            if (be_app == nullptr)
                return refuse(lock, say, what,
                              std::string("no application is running (a BApplication must run "
                                          "its loop for the ") +
                                  fBackend.name + " display)");
            // The toolkit belongs to the thread of the application's loop: that thread loads
            // it, and this one waits.
            fLoadWanted = true;
            lock.unlock();
            loop_on_demand::start();
            status_t posted = be_app->PostMessage(kDisplayLoop);
            lock.lock();
            if (posted != B_OK)
                return refuse(lock, say, what, "the application's loop does not take messages");
            auto deadline = std::chrono::steady_clock::now() + kLoopStartWait;
            // A running loop gets to the request in its own time; one that has not started
            // gets a while to start.
            while (fState == State::Unloaded || fState == State::Loading) {
                if (fInLoop || fState == State::Loading) {
                    fChanged.wait(lock);
                } else if (fChanged.wait_until(lock, deadline) == std::cv_status::timeout &&
                           !fInLoop && fState == State::Unloaded) {
                    return refuse(lock, say, what,
                                  "the application's loop did not start (BApplication::Run)");
                }
            }
        }
    }

    Display* refuse(std::unique_lock<std::mutex>& lock, bool say, const std::string& what,
                    const std::string& why)
    {
        if (!say)
            return nullptr;
        // Said once: what cannot be shown now never can.
        std::string message = std::string(fBackend.name) + " display: cannot " + what + ": " + why;
        bool repeated = message == fLastRefusal;
        fLastRefusal = message;
        lock.unlock();
        if (!repeated)
            fprintf(stderr, "%s\n", message.c_str());
        return nullptr;
    }

    // Once the stand-in has had something to show: why the back end's own screen is not used,
    // and whether the stand-in's is (it may have failed too, and said so).
    void say_why(Display* shown)
    {
        if (shown != fStandIn.get() || fSaidWhy.exchange(true))
            return;
        std::string error;
        {
            std::lock_guard lock(fMutex);
            error = fError;
        }
        if (fStandIn->can_show())
            fprintf(stderr, "%s display: %s; the %s display is used instead\n", fBackend.name,
                    error.c_str(), fStandIn->name());
        else
            fprintf(stderr, "%s display: %s\n", fBackend.name, error.c_str());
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
        begin_t begin = nullptr;
        std::string path = module_path(fBackend.module);
        void* module = dlopen(path.c_str(), fBackend.open_flags | RTLD_LOCAL);
        if (module == nullptr) {
            const char* why = dlerror();
            error = std::string("cannot load ") + fBackend.module_name + ": " + (why ? why : path);
        } else if (auto start = reinterpret_cast<open_t>(dlsym(module, fBackend.entry));
                   start == nullptr ||
                   (fBackend.begin != nullptr && (begin = reinterpret_cast<begin_t>(
                                                      dlsym(module, fBackend.begin))) == nullptr)) {
            error = path + " is no " + fBackend.name + " back end";
        } else {
            backend = start(&error);
        }
        {
            std::lock_guard lock(fMutex);
            fLoadWanted = false;
            if (backend != nullptr) {
                fLoaded = backend; // lives as long as the process: other threads may hold it
                fState = State::Ready;
            } else {
                fError = error;
                fState = State::Failed;
            }
            fChanged.notify_all();
        }
        // Whoever waited hands over its requests while the rest starts.
        if (backend != nullptr && begin != nullptr)
            begin(backend);
    }

    const ModuleBackend& fBackend;
    const std::unique_ptr<Display> fStandIn;
    std::atomic<bool> fSaidWhy{false};
    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    State fState = State::Unloaded;
    Display* fLoaded = nullptr;
    std::string fError;
    std::string fLastRefusal;
    bool fLoadWanted = false;
    bool fInLoop = false;
    thread_id fLoopThread = -1;
};

} // namespace

std::unique_ptr<Display> make_module_display(const ModuleBackend& backend,
                                             std::unique_ptr<Display> standIn)
{
    return std::make_unique<ModuleDisplay>(backend, std::move(standIn));
}

} // namespace kit
