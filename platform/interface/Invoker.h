// Something that sends a message when it is used: a button, a menu item. It owns its message.
#pragma once

#include <memory>

#include <Message.h>

class BHandler;
class BLooper;

class BInvoker {
public:
    BInvoker() = default;
    BInvoker(BMessage* message, const BHandler* target, const BLooper* looper = nullptr);
    virtual ~BInvoker();

    virtual status_t SetMessage(BMessage* message);
    BMessage* Message() const { return fMessage.get(); }
    uint32 Command() const { return fMessage ? fMessage->what : 0; }
    virtual status_t SetTarget(const BHandler* target, const BLooper* looper = nullptr);
    BHandler* Target() const { return fTarget; }
    // Posts a copy of the message (or of the given one) to the target's looper; without a
    // target, to the given fallback looper (the window the invoker sits in).
    virtual status_t Invoke(BMessage* message = nullptr);

protected:
    // Invoke with the looper to use when there is no target (the window the invoker sits in).
    status_t InvokeOn(BLooper* fallback, BMessage* message = nullptr);

private:
    std::unique_ptr<BMessage> fMessage;
    BHandler* fTarget = nullptr;
};
