// A handle on a looper that stays safe to use after the looper is gone: sending then fails with
// B_BAD_PORT_ID instead of touching freed memory.
#pragma once

#include <SupportDefs.h>

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
    BMessenger() = default;
    explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr);

    bool IsValid() const;
    status_t SendMessage(uint32 what) const;
    status_t SendMessage(const BMessage* message) const;
    // The thread of the looper, or B_BAD_THREAD_ID when it is gone.
    thread_id Thread() const;

private:
    int32 fLooperId = -1;
};
