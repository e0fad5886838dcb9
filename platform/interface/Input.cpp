#include "Input.h"

#include <AppDefs.h>
#include <Message.h>

#include <atomic>

#include "LoopState.h"
#include "MessageAccess.h"
#include "LooperCodes.h"

namespace kit::input {

namespace {

std::atomic<uint64> gLastStamp{0};
thread_local uint64 tSent = 0;

// Every input carries a stamp, which its window's pictures report once it is handled.
std::unique_ptr<BMessage> stamped(uint32 what)
{
    auto message = std::make_unique<BMessage>(what);
    tSent = ++gLastStamp;
    message->AddInt64(kInputStampField, static_cast<int64>(tSent));
    return message;
}

status_t post(int32 window, uint32 what, uint64 view = 0)
{
    auto message = stamped(what);
    if (view != 0)
        message->AddInt64("view", static_cast<int64>(view));
    return post_to_looper(window, std::move(message));
}

} // namespace

uint64 sent() { return tSent; }

status_t press(int32 window, uint64 view) { return post(window, kInputPress, view); }

status_t enter(int32 window) { return post(window, kInputEnter); }

status_t set_text(int32 window, uint64 view, const SharedText& text)
{
    auto message = stamped(kInputText);
    message->AddInt64("view", static_cast<int64>(view));
    MessageAccess::share(*message, text.body());
    return post_to_looper(window, std::move(message));
}

status_t choose(int32 window, uint64 view, int32 item)
{
    auto message = stamped(kInputChoose);
    message->AddInt64("view", static_cast<int64>(view));
    message->AddInt32("index", item);
    return post_to_looper(window, std::move(message));
}

status_t focus(int32 window, uint64 view) { return post(window, kInputFocus, view); }

// What a window receives from these two is the kits' own message, as from anybody else: a
// quit request, or a bare message of the other program's.
status_t close(int32 window)
{
    return post_to_looper(window, std::make_unique<BMessage>(B_QUIT_REQUESTED));
}

status_t send(int32 window, uint32 what)
{
    return post_to_looper(window, std::make_unique<BMessage>(what));
}

status_t moved(int32 window, BPoint leftTop)
{
    auto message = stamped(kInputMoved);
    message->AddPoint("where", leftTop);
    return post_to_looper(window, std::move(message));
}

status_t resized(int32 window, float width, float height)
{
    auto message = stamped(kInputResized);
    message->AddFloat("width", width);
    message->AddFloat("height", height);
    return post_to_looper(window, std::move(message));
}

} // namespace kit::input
