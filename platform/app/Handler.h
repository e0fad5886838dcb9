// Something that receives messages. Every looper is its own handler; the kits route every
// message to the looper itself.
#pragma once

#include <String.h>

class BLooper;
class BMessage;

class BHandler {
public:
    explicit BHandler(const char* name = nullptr);
    virtual ~BHandler();
    BHandler(const BHandler&) = delete;
    BHandler& operator=(const BHandler&) = delete;

    // The default ignores the message.
    virtual void MessageReceived(BMessage* message);

    BLooper* Looper() const { return fLooper; }
    const char* Name() const { return fName.String(); }
    void SetName(const char* name) { fName = name; }
    bool LockLooper();
    void UnlockLooper();

protected:
    void SetLooper(BLooper* looper) { fLooper = looper; }

private:
    friend class BLooper;
    BLooper* fLooper = nullptr;
    BString fName;
};
