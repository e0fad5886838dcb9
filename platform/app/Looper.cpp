/*
 * Runs message loops and keeps the registry through which they are found by id. A post looks up
 * the looper's slot under the registry's mutex, queues the message and wakes the loop;
 * DispatchNext takes it out, lets go of that mutex and handles it under the looper's own lock. The
 * loop runs either on a thread spawned by Run, where task_looper also takes the looper out of the
 * registry, or on the caller's thread between BeginLoopHere and EndLoopHere. Messengers keep an id
 * and no pointer, so they may outlive their looper.
 */
#include <Application.h>
#include <Looper.h>
#include <Message.h>
#include <Messenger.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_set>

#include "LoopState.h"
#include "LooperCodes.h"

namespace {

// The part of a looper that the registry shares: it outlives the looper object so that the
// registry can tell "gone" from "busy" without touching freed memory.
struct Slot {
    BLooper* looper = nullptr; // null once the looper object is gone
    std::deque<std::unique_ptr<BMessage>> queue;
    std::condition_variable arrived;
    thread_id thread = -1;
    bool running = false;  // its loop has started
    bool ended = false;    // its loop has ended; posts are refused
    bool finished = false; // its thread is done with it
    // True from the moment a message leaves the queue until its handling is over, so busy sees no
    // gap between the two.
    bool dispatching = false;
    bool is_window = false;
    // Called after a post for a loop whose thread waits in a display's event loop and not on
    // arrived.
    void (*wake)(void*) = nullptr;
    void* wake_data = nullptr;
};

struct State {
    std::mutex mutex;
    std::condition_variable activity;
    std::map<int32, std::shared_ptr<Slot>> slots; // by id, so oldest first
    std::unordered_set<thread_id> waiting_for_user;
    int32 next_id = 1;
    int32 application = -1; // the looper of be_app
};

State& state()
{
    static State* instance = new State; // never destroyed: loopers may outlive main
    return *instance;
}

// The caller holds the state's mutex. The shared pointer keeps the slot alive even after it has
// left the map.
std::shared_ptr<Slot> find_slot(int32 id)
{
    auto it = state().slots.find(id);
    return it == state().slots.end() ? nullptr : it->second;
}

// Messages queued before the loop starts do not count as work, as nothing handles them yet. Once
// the loop has ended, the slot stays busy until its thread is finished, so teardown counts too.
bool busy(const Slot& slot)
{
    if (!slot.running || slot.finished)
        return false;
    return !slot.queue.empty() || slot.dispatching || slot.ended;
}

// Queues a message with the state's mutex held; answers the slot's wake-up call, if any.
status_t push_locked(State& st, int32 looper, std::unique_ptr<BMessage> message,
                     void (**wake)(void*), void** wakeData)
{
    std::shared_ptr<Slot> slot = find_slot(looper);
    if (slot == nullptr || slot->ended)
        return B_BAD_VALUE;
    slot->queue.push_back(std::move(message));
    slot->arrived.notify_one();
    st.activity.notify_all();
    *wake = slot->wake;
    *wakeData = slot->wake_data;
    return B_OK;
}

} // namespace

// The looper's own lock: owned by one thread at a time, taken recursively.
struct BLooper::Private {
    std::shared_ptr<Slot> slot;
    std::mutex mutex;
    std::condition_variable released;
    thread_id owner = -1;
    int32 count = 0;
    bool quitting = false; // touched only by the looper's thread
};

namespace kit {

status_t post_to_looper(int32 looper, std::unique_ptr<BMessage> message)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    void (*wake)(void*) = nullptr;
    void* wakeData = nullptr;
    status_t result;
    {
        State& st = state();
        std::lock_guard lock(st.mutex);
        result = push_locked(st, looper, std::move(message), &wake, &wakeData);
    }
    // Called with the mutex released, since a wake function that posts in turn would otherwise
    // lock it twice.
    if (wake != nullptr)
        wake(wakeData);
    return result;
}

thread_id looper_thread(int32 looper)
{
    std::lock_guard lock(state().mutex);
    std::shared_ptr<Slot> slot = find_slot(looper);
    return slot == nullptr || slot->finished ? B_BAD_THREAD_ID : slot->thread;
}

std::vector<int32> window_ids()
{
    std::lock_guard lock(state().mutex);
    std::vector<int32> ids;
    for (const auto& [id, slot] : state().slots) {
        // A window that was made but never run has no loop to answer a quit request, so it is left
        // out; one still being torn down is counted.
        if (slot->is_window && slot->running && !slot->finished)
            ids.push_back(id);
    }
    return ids;
}

void mark_as_window(int32 looper)
{
    std::lock_guard lock(state().mutex);
    if (std::shared_ptr<Slot> slot = find_slot(looper))
        slot->is_window = true;
}

void set_application_looper(int32 looper)
{
    std::lock_guard lock(state().mutex);
    state().application = looper;
}

void set_looper_wakeup(int32 looper, void (*wake)(void*), void* data)
{
    std::lock_guard lock(state().mutex);
    if (std::shared_ptr<Slot> slot = find_slot(looper)) {
        slot->wake = wake;
        slot->wake_data = data;
    }
}

// Marks the calling thread as waiting for the user, which makes wait_until_quiet pass over its
// looper even in the middle of a message.
UserWait::UserWait()
{
    State& st = state();
    std::lock_guard lock(st.mutex);
    st.waiting_for_user.insert(find_thread(nullptr));
    st.activity.notify_all();
}

UserWait::~UserWait()
{
    State& st = state();
    std::lock_guard lock(st.mutex);
    st.waiting_for_user.erase(find_thread(nullptr));
    st.activity.notify_all();
}

// Takes the thread off the list without waiting for its UserWait to be destroyed. Nothing is
// signalled: this can only turn quiet into busy, which no waiter is waiting for.
void user_answered(thread_id thread)
{
    State& st = state();
    std::lock_guard lock(st.mutex);
    st.waiting_for_user.erase(thread);
}

// Answers true as soon as no looper has work, apart from those waiting for the user, and false if
// that does not happen within the timeout. The quiet may end the moment the mutex is released.
bool wait_until_quiet(std::chrono::milliseconds timeout)
{
    State& st = state();
    std::unique_lock lock(st.mutex);
    return st.activity.wait_for(lock, timeout, [&] {
        for (const auto& [id, slot] : st.slots) {
            if (busy(*slot) && st.waiting_for_user.count(slot->thread) == 0)
                return false;
        }
        return true;
    });
}

} // namespace kit

BLooper::BLooper(const char* name, int32 /*priority*/)
    : BHandler(name), fPrivate(std::make_unique<Private>())
{
    SetLooper(this);
    fPrivate->slot = std::make_shared<Slot>();
    fPrivate->slot->looper = this;
    State& st = state();
    std::lock_guard lock(st.mutex);
    // Ids count up and are not handed out again, so an id kept after its looper is gone finds
    // nothing rather than a newer looper.
    fId = st.next_id++;
    st.slots.emplace(fId, fPrivate->slot);
}

BLooper::~BLooper()
{
    State& st = state();
    std::lock_guard lock(st.mutex);
    Slot& slot = *fPrivate->slot;
    slot.looper = nullptr;
    slot.ended = true;
    slot.queue.clear();
    // A looper whose loop never ran, or ran on a thread that is already done with it, leaves
    // the registry here; one deleted by its own thread leaves when that thread is done.
    if (!slot.running || slot.finished)
        st.slots.erase(fId);
    st.activity.notify_all();
}

thread_id BLooper::Run()
{
    Slot& slot = *fPrivate->slot;
    {
        std::lock_guard lock(state().mutex);
        if (slot.running)
            return B_BAD_VALUE;
    }
    thread_id thread = spawn_thread(task_looper, Name(), B_NORMAL_PRIORITY, this);
    if (thread < 0)
        return thread;
    {
        std::lock_guard lock(state().mutex);
        // Written while the spawned thread is still suspended, so its first message already sees
        // the right thread id.
        slot.thread = thread;
        slot.running = true;
    }
    resume_thread(thread);
    return thread;
}

status_t BLooper::task_looper(void* data)
{
    auto* self = static_cast<BLooper*>(data);
    // Slot and id are copied out because self may be deleted below, while both are still needed to
    // leave the registry.
    std::shared_ptr<Slot> slot = self->fPrivate->slot;
    int32 id = self->fId;
    while (self->DispatchNext(true)) {
    }
    self->LoopEnded();
    if (self->fDeleteWhenDone)
        delete self;
    void (*wake)(void*) = nullptr;
    void* wakeData = nullptr;
    {
        State& st = state();
        std::lock_guard lock(st.mutex);
        slot->finished = true;
        st.slots.erase(id);
        // The application waits for its windows to be gone before it quits. Told in the same
        // step as the window leaves the registry, it never misses the last one, and a gone
        // application is simply not reached.
        if (slot->is_window)
            push_locked(st, st.application, std::make_unique<BMessage>(kit::kWindowGone), &wake,
                        &wakeData);
        st.activity.notify_all();
    }
    if (wake != nullptr)
        wake(wakeData);
    return B_OK;
}

void BLooper::BeginLoopHere()
{
    std::lock_guard lock(state().mutex);
    fPrivate->slot->thread = find_thread(nullptr);
    fPrivate->slot->running = true;
}

void BLooper::EndLoopHere()
{
    std::lock_guard lock(state().mutex);
    // Setting finished as well lets the destructor take the slot out of the registry, as no
    // task_looper does it for this loop.
    fPrivate->slot->ended = true;
    fPrivate->slot->finished = true;
    state().activity.notify_all();
}

void BLooper::RunLoopHere()
{
    BeginLoopHere();
    while (DispatchNext(true)) {
    }
    EndLoopHere();
}

bool BLooper::DispatchNext(bool block, bool* handled)
{
    if (handled != nullptr)
        *handled = false;
    Slot& slot = *fPrivate->slot;
    std::unique_ptr<BMessage> message;
    {
        std::unique_lock lock(state().mutex);
        if (slot.ended)
            return false;
        if (block)
            slot.arrived.wait(lock, [&] { return !slot.queue.empty(); });
        // Reached only without block: the loop is alive but idle, which *handled, left at false,
        // tells the caller.
        if (slot.queue.empty())
            return true;
        message = std::move(slot.queue.front());
        slot.queue.pop_front();
        slot.dispatching = true;
    }
    if (handled != nullptr)
        *handled = true;
    Lock();
    fCurrentMessage = message.get();
    // Handled here and not in DispatchMessage, so neither an override nor QuitRequested can refuse
    // it.
    if (message->what == kit::kQuitLooper)
        fPrivate->quitting = true;
    else
        DispatchMessage(message.get(), this);
    fCurrentMessage = nullptr;
    Unlock();
    bool quitting = fPrivate->quitting;
    {
        std::lock_guard lock(state().mutex);
        slot.dispatching = false;
        if (quitting) {
            // Messages still queued are dropped unhandled, and later posts fail.
            slot.ended = true;
            slot.queue.clear();
        }
        state().activity.notify_all();
    }
    return !quitting;
}

void BLooper::Quit()
{
    thread_id thread;
    bool running;
    {
        std::lock_guard lock(state().mutex);
        thread = fPrivate->slot->thread;
        running = fPrivate->slot->running && !fPrivate->slot->ended;
    }
    if (!running) {
        // A negative thread means the loop never ran, so no task_looper will delete the object.
        if (fDeleteWhenDone && thread < 0)
            delete this;
        return;
    }
    if (thread == find_thread(nullptr)) {
        // Only sets a flag, because the method that called this may still use the object;
        // DispatchNext ends the loop after it returns.
        fPrivate->quitting = true;
        return;
    }
    // Another thread: it holds our lock, which the loop needs to finish its current message.
    kit::post_to_looper(fId, std::make_unique<BMessage>(kit::kQuitLooper));
    int32 count = 0;
    // Until here the caller's lock keeps the loop from getting through a message, so the looper
    // still exists.
    ReleaseAllLocks(&count);
    // Uses the copied id, as a looper that deletes itself is gone when this returns; the caller
    // must not touch it afterwards.
    wait_for_thread(thread, nullptr);
}

bool BLooper::QuitRequested() { return true; }

void BLooper::DispatchMessage(BMessage* message, BHandler* handler)
{
    if (message->what == B_QUIT_REQUESTED) {
        if (QuitRequested())
            Quit();
        return;
    }
    if (handler != nullptr)
        handler->MessageReceived(message);
}

status_t BLooper::PostMessage(uint32 what)
{
    return kit::post_to_looper(fId, std::make_unique<BMessage>(what));
}

status_t BLooper::PostMessage(const BMessage* message)
{
    if (message == nullptr)
        return B_BAD_VALUE;
    return kit::post_to_looper(fId, std::make_unique<BMessage>(*message));
}

bool BLooper::Lock() { return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK; }

status_t BLooper::LockWithTimeout(bigtime_t timeout)
{
    Private& p = *fPrivate;
    thread_id self = find_thread(nullptr);
    std::unique_lock lock(p.mutex);
    // The owner does not wait for itself but counts. After two calls of Lock count is 2; the first
    // Unlock leaves 1, and the second sets owner to -1 and lets a waiter in.
    if (p.owner == self) {
        p.count++;
        return B_OK;
    }
    auto free = [&] { return p.owner < 0; };
    if (timeout == B_INFINITE_TIMEOUT)
        p.released.wait(lock, free);
    else if (!p.released.wait_for(lock, std::chrono::microseconds(timeout), free))
        return B_TIMED_OUT;
    p.owner = self;
    p.count = 1;
    return B_OK;
}

void BLooper::Unlock()
{
    Private& p = *fPrivate;
    std::lock_guard lock(p.mutex);
    if (p.owner != find_thread(nullptr) || p.count <= 0)
        return;
    if (--p.count == 0) {
        p.owner = -1;
        p.released.notify_one();
    }
}

// Unlike Unlock, lets go however deeply the lock is nested. A caller that does not own it gets a
// count of 0 and changes nothing.
void BLooper::ReleaseAllLocks(int32* count)
{
    Private& p = *fPrivate;
    std::lock_guard lock(p.mutex);
    *count = 0;
    if (p.owner != find_thread(nullptr))
        return;
    *count = p.count;
    p.count = 0;
    p.owner = -1;
    p.released.notify_one();
}

bool BLooper::IsLocked() const
{
    std::lock_guard lock(fPrivate->mutex);
    return fPrivate->owner == find_thread(nullptr);
}

thread_id BLooper::LockingThread() const
{
    std::lock_guard lock(fPrivate->mutex);
    return fPrivate->owner;
}

int32 BLooper::CountLocks() const
{
    std::lock_guard lock(fPrivate->mutex);
    return fPrivate->count;
}

thread_id BLooper::Thread() const
{
    std::lock_guard lock(state().mutex);
    return fPrivate->slot->thread;
}

BMessenger::BMessenger(const BHandler* handler, const BLooper* looper)
{
    if (looper == nullptr && handler != nullptr)
        looper = handler->Looper();
    if (looper != nullptr)
        fLooperId = kit::LooperAccess::id(*looper);
}

// True also for a looper that has not run yet, whose messages wait in its queue. The answer may be
// out of date at once, so the result of SendMessage still matters.
bool BMessenger::IsValid() const
{
    std::lock_guard lock(state().mutex);
    std::shared_ptr<Slot> slot = find_slot(fLooperId);
    return slot != nullptr && !slot->ended;
}

status_t BMessenger::SendMessage(uint32 what) const
{
    BMessage message(what);
    return SendMessage(&message);
}

status_t BMessenger::SendMessage(const BMessage* message) const
{
    if (message == nullptr)
        return B_BAD_VALUE;
    status_t result = kit::post_to_looper(fLooperId, std::make_unique<BMessage>(*message));
    return result == B_OK ? B_OK : B_BAD_PORT_ID;
}

thread_id BMessenger::Thread() const { return kit::looper_thread(fLooperId); }
