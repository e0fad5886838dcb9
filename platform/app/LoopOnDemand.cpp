#include "LoopOnDemand.h"

#include <AppDefs.h>
#include <Application.h>
#include <OS.h>

#include <mutex>

#include "LoopState.h"

namespace kit::loop_on_demand {

namespace {

struct Offer {
    std::mutex mutex;
    BApplication* app = nullptr;
    thread_id thread = -1; // the thread that runs the loop, once it was started
    bool here = false;     // the loop runs on the thread that called finish
};

Offer& offered()
{
    static Offer* instance = new Offer; // never destroyed: threads may ask after main
    return *instance;
}

status_t run_loop(void* app)
{
    static_cast<BApplication*>(app)->Run();
    return B_OK;
}

} // namespace

void offer(BApplication* app)
{
    Offer& o = offered();
    std::lock_guard lock(o.mutex);
    o.app = app;
    o.thread = -1;
    o.here = false;
}

bool start()
{
    Offer& o = offered();
    std::lock_guard lock(o.mutex);
    if (o.app == nullptr || o.thread >= 0 || o.here)
        return false;
    thread_id thread = spawn_thread(run_loop, "application", B_NORMAL_PRIORITY, o.app);
    if (thread < 0)
        return false;
    o.thread = thread;
    resume_thread(thread);
    return true;
}

bool runs_elsewhere()
{
    Offer& o = offered();
    std::lock_guard lock(o.mutex);
    return o.app != nullptr && !o.here;
}

void finish()
{
    Offer& o = offered();
    std::unique_lock lock(o.mutex);
    BApplication* app = o.app;
    thread_id thread = o.thread;
    bool here = app != nullptr && thread < 0 && !window_ids().empty();
    // Whatever asks from now on finds the loop taken: it runs here, or it never will.
    if (here)
        o.here = true;
    else
        o.app = nullptr;
    lock.unlock();
    if (app == nullptr || (thread < 0 && !here))
        return;
    app->PostMessage(B_QUIT_REQUESTED);
    if (here)
        app->Run();
    else
        wait_for_thread(thread, nullptr);
    lock.lock();
    o.app = nullptr;
    o.thread = -1;
    o.here = false;
}

} // namespace kit::loop_on_demand
