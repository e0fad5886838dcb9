#include "TerminalLoader.h"

#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <string>

#include "Backends.h"
#include "CellText.h"
#include "Fallback.h"
#include "Input.h"

extern "C" {
// Exported by the curses module: starts the back end on the controlling terminal.
using terminal_open_t = kit::Display* (*)(std::string* error);
}

namespace kit {

namespace {

constexpr const char* kModule = "libkits_terminal.so";

std::atomic<bool> gLoaded{false};

// The module lies beside the library that holds this code.
std::string module_path()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&make_terminal_display), &info) == 0 ||
        info.dli_fname == nullptr)
        return kModule;
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? kModule : self.substr(0, slash + 1) + kModule;
}

class TerminalStandIn final : public Display {
public:
    const char* name() const override { return "terminal"; }

    void window_shown(const WindowSnapshot& window) override
    {
        if (Display* backend = ready("show the window \"" + window.title + "\"")) {
            backend->window_shown(window);
            return;
        }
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
        if (Display* backend = ready("show the menu \"" + menu.name + "\""))
            return backend->run_menu(menu);
        return -1;
    }

    // A beep alone does not start curses: until then it rings the terminal's bell.
    void beep() override
    {
        if (Display* backend = loaded())
            backend->beep();
        else
            fallback::beep();
    }

    const Metrics& metrics() const override { return cells::metrics(); }

private:
    Display* loaded() const
    {
        std::lock_guard lock(fMutex);
        return fBackend;
    }

    // The back end, loaded now if need be; null (after a message on standard error) when the
    // terminal cannot be used.
    Display* ready(const std::string& what)
    {
        std::unique_lock lock(fMutex);
        if (fBackend == nullptr && !fTried) {
            fTried = true;
            std::string path = module_path();
            void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (module == nullptr) {
                const char* why = dlerror();
                fError = "cannot load the terminal back end: " + std::string(why ? why : path);
            } else if (auto open =
                           reinterpret_cast<terminal_open_t>(dlsym(module, "kit_terminal_open"));
                       open == nullptr) {
                fError = path + " is no terminal back end";
            } else {
                fBackend = open(&fError); // lives as long as the process
                gLoaded = fBackend != nullptr;
            }
        }
        if (fBackend != nullptr)
            return fBackend;
        // Said once: what cannot be shown now never can.
        std::string message = "terminal display: cannot " + what + ": " + fError;
        bool repeated = message == fLastRefusal;
        fLastRefusal = message;
        lock.unlock();
        if (!repeated)
            fprintf(stderr, "%s\n", message.c_str());
        return nullptr;
    }

    mutable std::mutex fMutex;
    Display* fBackend = nullptr;
    bool fTried = false;
    std::string fError;
    std::string fLastRefusal;
};

} // namespace

std::unique_ptr<Display> make_terminal_display() { return std::make_unique<TerminalStandIn>(); }

bool terminal_backend_loaded() { return gLoaded; }

} // namespace kit
