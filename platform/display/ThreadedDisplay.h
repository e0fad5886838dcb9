// A display whose back end runs on a thread of its own (a toolkit's, the terminal's). The kits
// call it from any thread; each call is queued as a request, whole, under the display's one
// mutex, and the back end's thread is woken through an event descriptor that it polls, takes
// the requests in order and handles them. A picture is whole too: a newer picture of a window
// replaces one of the same window that is still queued, as long as nothing else for that
// window came between them, so only the newest is shown, in the place of the first. A call
// that needs an answer (an alert, a menu, what else a back end asks of its thread) waits until
// the thread answers it, or until the display closes, which answers everyone who waits with -1.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include <OS.h>

#include "Display.h"

namespace kit {

// A caller blocked until the back end's thread answers: the index answered (a button, an item;
// -1 for none), a value (a measure) and done, all set under the display's mutex.
struct Waiter {
    int32 index = -1;
    float value = 0;
    bool done = false;
    // The thread whose user gives the answer, told when it comes (LoopState.h); -1 for none.
    thread_id user = -1;
    // What the back end's own thread runs while it waits for itself (a nested event loop),
    // handed back by answer so that the back end can end it.
    void* nested = nullptr;
};

class ThreadedDisplay : public Display {
public:
    ~ThreadedDisplay() override;

    void window_shown(const WindowPicture& window) override;
    void window_changed(const WindowPicture& window) override;
    void window_closed(int32 window) override;
    int32 run_alert(const AlertRequest& alert) override;
    int32 run_menu(const MenuRequest& menu) override;
    void beep() override;

protected:
    struct Request {
        // The kinds every threaded display knows; a back end numbers its own from Own on.
        enum Kind : int { Shown, Changed, Closed, Alert, Menu, Beep, Own };
        int kind = Shown;
        int32 window = -1;
        WindowPicture picture;
        AlertRequest alert;
        MenuRequest menu;
        std::string text;
        Waiter* waiter = nullptr;
    };

    ThreadedDisplay();
    // Whether the event descriptor could be made (strerror(errno) says why not).
    bool usable() const { return fWakeFd >= 0; }
    // What the back end's thread polls: readable when a request is queued.
    int wake_fd() const { return fWakeFd; }
    void wake();
    // Makes the event descriptor unreadable again, before the queue is looked at.
    void clear_wake();

    // Queues a request and wakes the thread; nothing once the display has closed.
    void push(Request request);
    // Queues a request and waits for the thread's answer, which user's user gives (-1: none);
    // index -1 once the display has closed.
    Waiter await(Request request, thread_id user = -1);
    int32 ask(Request request, thread_id user = -1)
    {
        return await(std::move(request), user).index;
    }
    // On the back end's thread: the answer to a waiter (none for nullptr). Answers the waiter's
    // nested loop, to be ended.
    void* answer(Waiter* waiter, int32 index, float value = 0);
    // On the back end's own thread, for a waiter that it answers itself: registered, so that
    // closing answers it too (false when the display has closed already); answered once it
    // is answered or the display has closed; unregistered again, with the index it got (-1
    // when it got none).
    bool start_waiting(Waiter& waiter);
    bool answered(const Waiter& waiter) const;
    int32 stop_waiting(Waiter& waiter);

    // Takes the next queued request; false when there is none. With a lock already held on
    // fMutex (held), so that a back end can look at its own state in the same step.
    using Held = std::lock_guard<std::mutex>;
    bool next(Request* request);
    bool next(Request* request, const Held& held);
    size_t queued(const Held& held) const;
    // No more requests: the queue is dropped and everyone who waits gets -1.
    void close();
    bool closed() const;

    // The one lock of the display, for what a back end keeps beside the queue, and its
    // condition, notified at every answer.
    mutable std::mutex fMutex;
    std::condition_variable fAnswered;

private:
    void answer_locked(Waiter* waiter, int32 index, float value);

    int fWakeFd = -1;
    std::deque<Request> fQueue;
    std::vector<Waiter*> fWaiting;
    bool fClosed = false;
};

} // namespace kit
