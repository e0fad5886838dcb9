/*
 * Stands in for a screen: threads of the program report windows, alerts and menus, and a scripted
 * player looks at the resulting model and acts on it. The screen model, the pending answers and
 * the transcript lines written here are guarded by fMutex, and fChanged wakes whoever waits for a
 * change. Input to windows goes out through kit::input. An alert or a menu instead blocks its
 * calling thread in wait_for_answer until answer() fills in its Pending entry.
 */
#include "ScriptedDisplay.h"

#include <cstdlib>
#include <unistd.h>

#include "Backends.h"
#include "Input.h"
#include "LoopState.h"

namespace kit {

namespace {

Result posted(status_t status, const WindowPicture& window)
{
    // A failed post is answered with a wait, not a failure, as the window may be closing while its
    // picture is still on screen.
    if (status != B_OK)
        return Result::wait("the window " + script::quote(window.title) + " is going away");
    return Result::done();
}

} // namespace

// The player receives *this before fMutex and fScreen, declared after it, are constructed. Its
// script is therefore started only from from_environment, once the display is complete.
ScriptedDisplay::ScriptedDisplay(Options options)
    : fTranscript(options.transcript), fPlayer(*this, fTranscript, options.timeout)
{
}

ScriptedDisplay::~ScriptedDisplay() = default;

void ScriptedDisplay::window_shown(const WindowPicture& window)
{
    std::lock_guard lock(fMutex);
    fTranscript.shown(window);
    fScreen.show(window);
    fChanged.notify_all();
}

void ScriptedDisplay::window_changed(const WindowPicture& window)
{
    std::lock_guard lock(fMutex);
    // The picture that was replaced comes back so that the transcript can set old against new.
    // Without one, nothing is written and nobody is woken.
    if (std::optional<WindowPicture> before = fScreen.change(window)) {
        fTranscript.changed(*before, window);
        fChanged.notify_all();
    }
}

void ScriptedDisplay::window_closed(int32 window)
{
    std::lock_guard lock(fMutex);
    if (std::optional<WindowPicture> gone = fScreen.hide(window)) {
        fTranscript.hidden(*gone);
        fChanged.notify_all();
    }
}

// Called with fMutex held through the lock, which is released only inside the wait. No answer can
// thus arrive before the Pending entry exists.
int32 ScriptedDisplay::wait_for_answer(std::unique_lock<std::mutex>& lock, uint64 id)
{
    // References into a std::map survive insertions and erasures of other entries, so this one
    // holds while other alerts come and go.
    Pending& pending = fPending[id];
    pending.thread = find_thread(nullptr);
    // Only now, with the alert or the menu in the transcript, does this thread count as
    // waiting for the user.
    UserWait waiting;
    fChanged.notify_all();
    // fChanged serves every kind of change, so each wake-up checks this entry's own flag.
    fChanged.wait(lock, [&] { return pending.answered; });
    // Copied out first, because the erase destroys what pending refers to.
    int32 answer = pending.answer;
    fPending.erase(id);
    return answer;
}

int32 ScriptedDisplay::run_alert(const AlertRequest& alert)
{
    std::unique_lock lock(fMutex);
    fTranscript.write(alert_line(alert));
    // Runs with fMutex held, so it must not call back into anything here that locks.
    fPlayer.alert_opened(alert);
    return wait_for_answer(lock, fScreen.open_alert(alert));
}

int32 ScriptedDisplay::run_menu(const MenuRequest& menu)
{
    std::unique_lock lock(fMutex);
    fTranscript.write(menu_line(menu));
    fPlayer.menu_opened(menu);
    return wait_for_answer(lock, fScreen.open_menu(menu));
}

void ScriptedDisplay::beep()
{
    // Under the lock, as every line of what an action causes: the action itself is written
    // first (see Player::attempt).
    std::lock_guard lock(fMutex);
    fTranscript.write("beep");
}

// Takes no lock: the caller must hold fMutex, as it does when acting from within with_screen. A
// second answer to the same id does not overwrite the first but is told to wait.
Result ScriptedDisplay::answer(uint64 id, int32 answer)
{
    auto found = fPending.find(id);
    if (found == fPending.end() || found->second.answered)
        return Result::wait("the answer is under way");
    found->second.answer = answer;
    found->second.answered = true;
    // Busy again from now on, before it wakes: the scripted user waits for what follows.
    user_answered(found->second.thread);
    fChanged.notify_all();
    return Result::done();
}

uint64 ScriptedDisplay::with_screen(const std::function<void(Screen&)>& look)
{
    std::lock_guard lock(fMutex);
    // The callback runs under fMutex, which is not recursive, so it must not call methods that
    // lock it.
    look(fScreen);
    return fScreen.version();
}

void ScriptedDisplay::wait_for_change(uint64 seen, Clock::time_point deadline)
{
    std::unique_lock lock(fMutex);
    // The version comes from with_screen, read under the same lock as the look. A change made
    // between the two calls makes the condition true at once and is not missed. fWoken is never
    // reset, so after wake() no later call blocks.
    fChanged.wait_until(lock, deadline, [&] { return fScreen.version() != seen || fWoken; });
}

void ScriptedDisplay::wake()
{
    std::lock_guard lock(fMutex);
    fWoken = true;
    fChanged.notify_all();
}

void ScriptedDisplay::settle(Clock::time_point deadline)
{
    // A deadline 5 ms past gives -5, raised to 0 below. fMutex is not held here, since the threads
    // being waited for need it to report their changes.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    wait_until_quiet(std::max(left, std::chrono::milliseconds(0)));
}

Result ScriptedDisplay::answer_alert(const Screen::Alert& alert, int32 button)
{
    // Copied because alert may refer into fScreen, which close_alert changes.
    uint64 id = alert.id;
    Result result = answer(id, button);
    // The alert leaves the model here, not when its thread wakes, so the next look no longer finds
    // it. If the answer was not taken, it stays.
    if (result.is_done())
        fScreen.close_alert(id);
    return result;
}

Result ScriptedDisplay::choose_item(const Screen::Menu& menu, int32 item)
{
    Result result = answer(menu.id, item);
    if (result.is_done())
        fScreen.close_menu();
    return result;
}

Result ScriptedDisplay::press(const WindowPicture& window, const ViewPicture& button)
{
    return posted(input::press(window.id, button.serial), window);
}

Result ScriptedDisplay::type(const WindowPicture& window, const ViewPicture& field,
                             const std::string& text)
{
    return posted(input::set_text(window.id, field.serial, text), window);
}

Result ScriptedDisplay::enter(const WindowPicture& window)
{
    return posted(input::enter(window.id), window);
}

Result ScriptedDisplay::choose(const WindowPicture& window, const ViewPicture& field, int32 item)
{
    return posted(input::choose(window.id, field.serial, item), window);
}

Result ScriptedDisplay::close(const WindowPicture& window)
{
    return posted(input::close(window.id), window);
}

Result ScriptedDisplay::send(const WindowPicture& window, uint32 what)
{
    return posted(input::send(window.id, what), window);
}

Result ScriptedDisplay::move(const WindowPicture& window, BPoint leftTop)
{
    return posted(input::moved(window.id, leftTop), window);
}

Result ScriptedDisplay::resize(const WindowPicture& window, float width, float height)
{
    return posted(input::resized(window.id, width, height), window);
}

std::unique_ptr<Display> ScriptedDisplay::from_environment()
{
    PlayOptions play;
    if (Result read = read_play_options("UI_SCRIPT", &play); read.is_fail()) {
        // The prefix depends on the kind of failure; other failures print their reason alone.
        const char* prefix = read.status() == kUnreadableScript ? "UI_SCRIPT: "
                             : read.status() == kBadScript      ? "UI_SCRIPT "
                                                                : "";
        fprintf(stderr, "%s%s\n", prefix, read.reason().c_str());
        // Ends the process at once with status 3, without running exit handlers or static
        // destructors.
        _exit(3);
    }
    Options options;
    options.transcript = play.transcript;
    options.timeout = play.timeout;
    auto display = std::make_unique<ScriptedDisplay>(options);
    // Started last, when the display is fully built, and given the actions by move.
    display->fPlayer.start(std::move(play.actions));
    return display;
}

std::unique_ptr<Display> make_scripted_display() { return ScriptedDisplay::from_environment(); }

} // namespace kit
