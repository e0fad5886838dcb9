/*
 * Callers' calls become requests in one queue, and the thread that polls the event descriptor
 * takes them out again with next. Calls that show something return once queued, while alerts and
 * menus block in await until answer or close marks their Waiter done. One mutex guards the queue,
 * the closed flag and the list of waiters, whose entries point at objects owned by the waiting
 * code, so each must be unregistered before it goes away. The polling thread has to clear the
 * descriptor first and drain the queue afterwards.
 */
#include "ThreadedDisplay.h"

#include <algorithm>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

#include "LoopState.h"

namespace kit {

ThreadedDisplay::ThreadedDisplay() : fWakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ThreadedDisplay::~ThreadedDisplay()
{
    if (fWakeFd >= 0)
        ::close(fWakeFd);
}

void ThreadedDisplay::window_shown(const WindowPicture& window)
{
    push({Request::Shown, window.id, window, {}, {}, {}, nullptr});
}

void ThreadedDisplay::window_changed(const WindowPicture& window)
{
    push({Request::Changed, window.id, window, {}, {}, {}, nullptr});
}

void ThreadedDisplay::window_closed(int32 window)
{
    push({Request::Closed, window, {}, {}, {}, {}, nullptr});
}

// The caller waits for the user until the answer comes: for a scripted user, the program has
// settled then.
int32 ThreadedDisplay::run_alert(const AlertRequest& alert)
{
    UserWait waiting;
    return ask({Request::Alert, -1, {}, alert, {}, {}, nullptr}, find_thread(nullptr));
}

int32 ThreadedDisplay::run_menu(const MenuRequest& menu)
{
    UserWait waiting;
    return ask({Request::Menu, -1, {}, {}, menu, {}, nullptr}, find_thread(nullptr));
}

void ThreadedDisplay::beep() { push({Request::Beep, -1, {}, {}, {}, {}, nullptr}); }

void ThreadedDisplay::wake()
{
    uint64_t one = 1;
    (void)!write(fWakeFd, &one, sizeof(one));
}

// One read resets the counter however many wakes were added, and being non-blocking it returns at
// once when there were none. Clearing after draining could swallow the wake of a request queued in
// between, which would then lie unnoticed.
void ThreadedDisplay::clear_wake()
{
    uint64_t count = 0;
    (void)!read(fWakeFd, &count, sizeof(count));
}

void ThreadedDisplay::push(Request request)
{
    {
        std::lock_guard lock(fMutex);
        if (fClosed)
            return;
        // With Changed(3), Changed(5) queued, a new picture of window 3 overwrites the first entry
        // and needs no wake of its own. With Changed(3), Closed(3) the search stops at Closed and
        // the picture is appended, so it can't move ahead of the closing.
        if (request.kind == Request::Changed) {
            for (auto it = fQueue.rbegin(); it != fQueue.rend(); ++it) {
                if (it->window != request.window)
                    continue;
                if (it->kind == Request::Changed) {
                    it->picture = std::move(request.picture);
                    return;
                }
                break;
            }
        }
        fQueue.push_back(std::move(request));
    }
    wake();
}

Waiter ThreadedDisplay::await(Request request, thread_id user)
{
    Waiter waiter;
    waiter.user = user;
    request.waiter = &waiter;
    {
        std::lock_guard lock(fMutex);
        if (fClosed) {
            waiter.done = true;
            return waiter;
        }
        fWaiting.push_back(&waiter);
        fQueue.push_back(std::move(request));
    }
    wake();
    std::unique_lock lock(fMutex);
    // The condition is shared by all waiters, so each checks its own flag; an answer that came
    // before this wait is seen too.
    fAnswered.wait(lock, [&] { return waiter.done; });
    std::erase(fWaiting, &waiter);
    return waiter;
}

void ThreadedDisplay::answer_locked(Waiter* waiter, int32 index, float value)
{
    waiter->index = index;
    waiter->value = value;
    waiter->done = true;
    // Busy again from now on, before it wakes: a scripted user waits for what follows.
    if (waiter->user >= 0)
        user_answered(waiter->user);
}

// The nested pointer is read under the lock, because a waiter in await lives on its caller's stack
// and may be gone once that caller gets the mutex.
void* ThreadedDisplay::answer(Waiter* waiter, int32 index, float value)
{
    if (waiter == nullptr)
        return nullptr;
    std::lock_guard lock(fMutex);
    answer_locked(waiter, index, value);
    fAnswered.notify_all();
    return waiter->nested;
}

// The waiter must stay in place until stop_waiting, since only its address is kept.
bool ThreadedDisplay::start_waiting(Waiter& waiter)
{
    std::lock_guard lock(fMutex);
    if (fClosed)
        return false;
    fWaiting.push_back(&waiter);
    return true;
}

int32 ThreadedDisplay::stop_waiting(Waiter& waiter)
{
    std::lock_guard lock(fMutex);
    std::erase(fWaiting, &waiter);
    return waiter.done ? waiter.index : -1;
}

bool ThreadedDisplay::answered(const Waiter& waiter) const
{
    std::lock_guard lock(fMutex);
    return waiter.done || fClosed;
}

bool ThreadedDisplay::next(Request* request)
{
    // The mutex is not recursive: a caller that already holds it must use the overload taking the
    // lock.
    Held lock(fMutex);
    return next(request, lock);
}

bool ThreadedDisplay::next(Request* request, const Held&)
{
    if (fQueue.empty())
        return false;
    *request = std::move(fQueue.front());
    fQueue.pop_front();
    return true;
}

size_t ThreadedDisplay::queued(const Held&) const { return fQueue.size(); }

void ThreadedDisplay::close()
{
    std::lock_guard lock(fMutex);
    fClosed = true;
    fQueue.clear();
    // Whoever still waits gets no answer; one answered already keeps its answer.
    for (Waiter* waiter : fWaiting) {
        if (!waiter->done) {
            waiter->done = true;
            waiter->index = -1;
        }
    }
    fAnswered.notify_all();
}

bool ThreadedDisplay::closed() const
{
    std::lock_guard lock(fMutex);
    return fClosed;
}

} // namespace kit
