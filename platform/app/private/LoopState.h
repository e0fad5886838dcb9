// The process-wide record of loopers and their queues, behind one mutex. Lock order in the
// kits: a looper's own lock first, then this mutex, which is a leaf: code holding it never
// takes another lock or calls out.
#pragma once

#include <chrono>
#include <memory>
#include <vector>

#include <Looper.h>
#include <Message.h>
#include <OS.h>

namespace kit {

// The id under which the display and others reach a looper without holding a pointer to it.
class LooperAccess {
public:
    static int32 id(const BLooper& looper) { return looper.fId; }
};

// Queues a message for the looper with that id; B_BAD_VALUE when it is gone or has ended.
status_t post_to_looper(int32 looper, std::unique_ptr<BMessage> message);
thread_id looper_thread(int32 looper);
// Ids of the windows that exist, oldest first.
std::vector<int32> window_ids();

// Marks the calling thread, for its lifetime, as waiting for the user (in an alert or a menu).
class UserWait {
public:
    UserWait();
    ~UserWait();
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;
};

// The user has answered the thread: it counts as busy again from now, before it wakes up.
void user_answered(thread_id thread);

// Waits until every running looper has nothing queued and handles nothing, or is waiting for
// the user; false if that does not happen within the timeout.
bool wait_until_quiet(std::chrono::milliseconds timeout);

// Registers a looper as a window, so that window_ids and BApplication see it.
void mark_as_window(int32 looper);
// Called (on any thread) whenever a message is queued for the looper; null for none.
void set_looper_wakeup(int32 looper, void (*wake)(void*), void* data);
// Which looper is the application's (-1: none), for the windows to tell when they are gone.
void set_application_looper(int32 looper);

} // namespace kit
