#include <Application.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "AppDisplay.h"
#include "LoopState.h"
#include "LooperCodes.h"
#include "Resources.h"

BApplication* be_app = nullptr;

// Lets a display that owns this thread's event loop hand the application its messages.
class BApplication::LoopHost : public kit::MainLoopHost {
public:
    explicit LoopHost(BApplication* app) : fApp(app) {}

    bool pump() override
    {
        bool handled = true;
        bool alive = true;
        while (alive && handled)
            alive = fApp->DispatchNext(false, &handled);
        return alive;
    }
    bool pump_blocking() override { return fApp->DispatchNext(true); }
    void set_wakeup(void (*wake)(void*), void* data) override
    {
        kit::set_looper_wakeup(kit::LooperAccess::id(*fApp), wake, data);
    }

private:
    BApplication* fApp;
};

app_info::app_info() : thread(-1), team(-1), flags(0), signature{} {}

BApplication::BApplication(const char* signature) : BLooper("application"), fSignature(signature)
{
    SetDeleteWhenDone(false);
    if (be_app == nullptr) {
        be_app = this;
        kit::set_application_looper(kit::LooperAccess::id(*this));
    }
    kit::app_display::start_at_once();
}

BApplication::~BApplication()
{
    if (be_app == this) {
        kit::set_application_looper(-1);
        be_app = nullptr;
        // A program that had a window or a menu to show and could show nothing at all has
        // failed, whatever its main answers: the process ends here with status 1, running the
        // exit handlers as a return from main would.
        if (kit::app_display::nothing_could_be_shown())
            exit(EXIT_FAILURE);
    }
}

thread_id BApplication::Run()
{
    PostMessage(B_READY_TO_RUN);
    if (kit::app_display::wants_main_loop()) {
        BeginLoopHere();
        LoopHost host(this);
        kit::app_display::run_main_loop(host);
        host.set_wakeup(nullptr, nullptr);
        EndLoopHere();
    } else {
        RunLoopHere();
    }
    return find_thread(nullptr);
}

void BApplication::Quit()
{
    if (find_thread(nullptr) == Thread())
        BLooper::Quit();
    else
        PostMessage(kit::kQuitLooper);
}

bool BApplication::QuitRequested()
{
    std::vector<int32> windows = kit::window_ids();
    if (windows.empty())
        return true;
    // Windows close on their own threads; each tells the application when it is gone
    // (kWindowGone), and the application quits after the last one.
    for (int32 window : windows)
        kit::post_to_looper(window, std::make_unique<BMessage>(B_QUIT_REQUESTED));
    fQuitPending = true;
    return false;
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler)
{
    switch (message->what) {
    case B_READY_TO_RUN:
        ReadyToRun();
        return;
    case kit::kDisplayLoop:
        // Only wakes the loop: the display that owns it looks at what it was asked for.
        return;
    case kit::kWindowGone:
        if (fQuitPending && kit::window_ids().empty())
            Quit();
        return;
    default:
        BLooper::DispatchMessage(message, handler);
    }
}

void BApplication::ReadyToRun() {}

void BApplication::ArgvReceived(int32 /*argc*/, char** /*argv*/) {}

status_t BApplication::GetAppInfo(app_info* info) const
{
    if (info == nullptr)
        return B_BAD_VALUE;
    *info = app_info();
    info->thread = Thread();
    info->team = getpid();
    strncpy(info->signature, fSignature.String(), sizeof(info->signature) - 1);
    char path[PATH_MAX];
    if (realpath("/proc/self/exe", path) == nullptr)
        return B_ENTRY_NOT_FOUND;
    // The launch flags are the program's resource; a program without one launches as often as
    // it is started.
    info->flags = B_MULTIPLE_LAUNCH;
    std::vector<kit::Resource> resources;
    if (kit::read_image_resources(path, &resources) == B_OK) {
        const kit::Resource* flags = kit::find_resource(resources, 'APPF', 1);
        if (flags != nullptr && flags->data.size() == sizeof(uint32))
            memcpy(&info->flags, flags->data.data(), sizeof(uint32));
    }
    return get_ref_for_path(path, &info->ref);
}

int32 BApplication::CountWindows() const { return static_cast<int32>(kit::window_ids().size()); }
