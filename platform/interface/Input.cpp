#include "Input.h"

#include <AppDefs.h>
#include <Message.h>

#include "LoopState.h"
#include "LooperCodes.h"

namespace kit::input {

namespace {

status_t post(int32 window, uint32 what, uint64 view = 0)
{
    auto message = std::make_unique<BMessage>(what);
    if (view != 0)
        message->AddInt64("view", static_cast<int64>(view));
    return post_to_looper(window, std::move(message));
}

} // namespace

status_t press(int32 window, uint64 view) { return post(window, kInputPress, view); }

status_t enter(int32 window) { return post(window, kInputEnter); }

status_t set_text(int32 window, uint64 view, const std::string& text)
{
    auto message = std::make_unique<BMessage>(kInputText);
    message->AddInt64("view", static_cast<int64>(view));
    message->AddString("text", text.c_str());
    return post_to_looper(window, std::move(message));
}

status_t choose(int32 window, uint64 view, int32 item)
{
    auto message = std::make_unique<BMessage>(kInputChoose);
    message->AddInt64("view", static_cast<int64>(view));
    message->AddInt32("index", item);
    return post_to_looper(window, std::move(message));
}

status_t focus(int32 window, uint64 view) { return post(window, kInputFocus, view); }

status_t close(int32 window) { return post(window, B_QUIT_REQUESTED); }

status_t send(int32 window, uint32 what) { return post(window, what); }

status_t moved(int32 window, BPoint leftTop)
{
    auto message = std::make_unique<BMessage>(kInputMoved);
    message->AddPoint("where", leftTop);
    return post_to_looper(window, std::move(message));
}

status_t resized(int32 window, float width, float height)
{
    auto message = std::make_unique<BMessage>(kInputResized);
    message->AddFloat("width", width);
    message->AddFloat("height", height);
    return post_to_looper(window, std::move(message));
}

} // namespace kit::input
