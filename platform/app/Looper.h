// A message loop on a thread of its own. Other threads post messages to it; it handles them one
// at a time while holding its own lock, which another thread may also take to work on the
// looper's objects. Quit ends the loop; the looper then deletes itself on its own thread,
// without holding its lock, so its destructor may wait for threads that still want the lock.
#pragma once

#include <AppDefs.h>
#include <memory>

#include <Handler.h>
#include <OS.h>

class BMessage;
namespace kit {
class LooperAccess;
}

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY);
    ~BLooper() override;

    // Starts the loop on a new thread and answers its id.
    virtual thread_id Run();
    // From the looper's own thread: the loop ends once the current message is handled. From
    // another thread (which must hold the lock): ends the loop and waits for its thread. A
    // looper that never ran is deleted at once.
    virtual void Quit();
    virtual bool QuitRequested();
    virtual void DispatchMessage(BMessage* message, BHandler* handler);

    // Posting copies the message; it fails with B_BAD_VALUE once the loop has ended.
    status_t PostMessage(uint32 what);
    status_t PostMessage(const BMessage* message);

    bool Lock();
    void Unlock();
    status_t LockWithTimeout(bigtime_t timeout);
    bool IsLocked() const; // by the calling thread
    thread_id LockingThread() const;
    int32 CountLocks() const;

    thread_id Thread() const;
    BMessage* CurrentMessage() const { return fCurrentMessage; }

protected:
    // Runs the loop on the calling thread until Quit; used by BApplication::Run. A display that
    // owns the thread's event loop drives it instead with BeginLoopHere, DispatchNext and
    // EndLoopHere.
    void RunLoopHere();
    void BeginLoopHere();
    void EndLoopHere();
    // Handles one message if one is queued (waiting for one when block is true); answers false
    // once the loop has ended. *handled tells whether there was a message.
    bool DispatchNext(bool block, bool* handled = nullptr);
    // Called on the looper's thread after the loop has ended and before the looper is deleted.
    virtual void LoopEnded() {}
    // Whether the looper deletes itself when its loop ends (BApplication does not).
    void SetDeleteWhenDone(bool deleteIt) { fDeleteWhenDone = deleteIt; }

private:
    friend class kit::LooperAccess; // the id, for the kits themselves (LoopState.h)
    struct Private;

    static status_t task_looper(void* looper);
    void ReleaseAllLocks(int32* count);

    std::unique_ptr<Private> fPrivate;
    int32 fId;
    BMessage* fCurrentMessage = nullptr;
    bool fDeleteWhenDone = true;
};
