/*
 * Plays a script against a Stage as a user would. read_play_options takes script, transcript and
 * timeout from the environment; start then plays the actions in order on a detached thread through
 * perform. perform lets the program settle, tries the action on the current screen and tries again
 * after a change until it is done, fails or runs out of time; attempt and attempt_input find the
 * target and hand it to the Stage. fMutex guards the timeout, the unplayed actions and the two
 * flags, which the player's thread shares with finish, run at exit, and with callers from the back
 * end.
 */
#include "Player.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "Pictures.h"

namespace kit {

using script::Action;
using script::quote;
using script::Verb;
using Clock = std::chrono::steady_clock;

namespace {

// Source of nothing but white space is emptied by the loop; the search then finds no start and the
// empty string is returned as it is.
std::string trimmed(std::string source)
{
    while (!source.empty() && isspace(static_cast<unsigned char>(source.back())))
        source.pop_back();
    size_t start = source.find_first_not_of(" \t");
    return start == std::string::npos ? source : source.substr(start);
}

std::string seconds(std::chrono::milliseconds ms)
{
    // number_text drops a needless fraction: 1500 ms gives "1.5 s" and 20000 ms gives "20 s".
    return number_text(static_cast<float>(ms.count()) / 1000.0f) + " s";
}

std::string list_text(const std::vector<std::string>& labels)
{
    std::string out;
    for (const std::string& label : labels)
        out += (out.empty() ? "" : ", ") + quote(label);
    return out;
}

// The player of this process's script, checked at exit.
Player* gStarted = nullptr;

} // namespace

// Reads the script, then the transcript, then the timeout, and stops at the first failure. A
// failed call can leave the options partly filled, so use them only when the result is done.
Result read_play_options(const char* variable, PlayOptions* options)
{
    const char* path = getenv(variable);
    std::ifstream in(path != nullptr ? path : "", std::ios::binary);
    if (path == nullptr || !in)
        return Result::fail(std::string("cannot read ") + (path ? path : "") + ": " +
                                strerror(errno),
                            kUnreadableScript);
    std::stringstream text;
    text << in.rdbuf();
    options->actions.clear();
    if (Result parsed = script::parse_script(text.str(), &options->actions); parsed.is_fail())
        return Result::fail(std::string(path) + ": " + parsed.reason(), kBadScript);
    options->transcript = stderr;
    if (const char* out = getenv("UI_TRANSCRIPT"); out != nullptr && *out != '\0') {
        // Opened for appending, so an existing transcript is kept and continued.
        options->transcript = fopen(out, "a");
        if (options->transcript == nullptr)
            return Result::fail(std::string("UI_TRANSCRIPT: cannot write ") + out + ": " +
                                strerror(errno));
    }
    if (const char* timeout = getenv("UI_TIMEOUT"); timeout != nullptr && *timeout != '\0') {
        char* rest = nullptr;
        double value = strtod(timeout, &rest);
        // The number must reach the end of the text, which refuses "5s". Written as !(value > 0),
        // the test refuses NaN along with zero and negative numbers.
        if (*rest != '\0' || !(value > 0))
            return Result::fail(std::string("UI_TIMEOUT: ") + timeout +
                                " is not a number of seconds");
        // Fractions count down to the millisecond: 2.5 becomes 2500.
        options->timeout = std::chrono::milliseconds(static_cast<long long>(value * 1000));
    }
    return Result::done();
}

// Keeps references, so the stage and the transcript must outlive the player. After start all three
// must last until the process ends, because the thread is detached and finish runs at exit.
Player::Player(Stage& stage, Transcript& transcript, std::chrono::milliseconds timeout)
    : fStage(stage), fTranscript(transcript), fTimeout(timeout)
{
}

// An action already under way keeps the timeout it read at its start; the new value counts from
// the next one.
void Player::set_timeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(fMutex);
    fTimeout = timeout;
}

std::chrono::milliseconds Player::timeout() const
{
    std::lock_guard lock(fMutex);
    return fTimeout;
}

bool Player::script_done() const
{
    std::lock_guard lock(fMutex);
    return fScriptDone;
}

bool Player::exiting() const
{
    std::lock_guard lock(fMutex);
    return fExiting;
}

void Player::alert_opened(const AlertRequest& alert)
{
    if (script_done())
        fail("an alert appeared after the last action: " + quote(alert.text));
}

void Player::menu_opened(const MenuRequest& menu)
{
    if (script_done())
        fail("a menu popped up after the last action: " + quote(menu.name));
}

// One try at an action, run inside with_screen. A wait result makes perform look again later, a
// fail ends the action at once, and done means it was carried out and its echo is in the
// transcript.
Result Player::attempt(const Action& action, Screen& screen, const std::string& echo)
{
    const std::string window = quote(action.title);
    switch (action.verb) {
    case Verb::Alert: {
        if (screen.alerts().empty())
            return Result::wait("no alert is open");
        const Screen::Alert& alert = screen.alerts().front();
        const std::vector<std::string>& buttons = alert.request.buttons;
        // A button that the front alert lacks fails at once, as does a missing item of the pop-up
        // menu below; a missing view in a window is waited for instead.
        int32 index = find_label(buttons, action.first);
        if (index < 0)
            return Result::fail("the alert " + quote(alert.request.text) + " has no button " +
                                action.first.describe() + " (it has " + list_text(buttons) + ")");
        // Copied before the stage acts, since alert and buttons refer into the screen, which
        // answering may change.
        std::string label = buttons[static_cast<size_t>(index)];
        Result result = fStage.answer_alert(alert, index);
        // Nothing is written unless the answer went through, so repeated tries leave no repeated
        // echo.
        if (result.is_done())
            fTranscript.write({echo, "answer " + quote(label)});
        return result;
    }
    case Verb::Menu:
    case Verb::Dismiss: {
        const Screen::Menu* menu = screen.menu();
        if (menu == nullptr)
            return Result::wait("no pop-up menu is open");
        if (action.verb == Verb::Dismiss) {
            Result result = fStage.choose_item(*menu, -1);
            if (result.is_done())
                fTranscript.write({echo, "dismissed"});
            return result;
        }
        int32 index = find_entry(menu->request.items, action.first);
        if (index < 0)
            return Result::fail("the menu " + quote(menu->request.name) + " has no item " +
                                action.first.describe() + " that can be chosen");
        std::string label = menu->request.items[static_cast<size_t>(index)].label;
        Result result = fStage.choose_item(*menu, index);
        if (result.is_done())
            fTranscript.write({echo, "chose " + quote(label)});
        return result;
    }
    // Window and Gone give no input; they only look. Gone is therefore done at once for a window
    // that was never on screen.
    case Verb::Window:
        if (screen.window(action.title) == nullptr)
            return Result::wait("no window " + window + " is on screen");
        fTranscript.write(echo);
        return Result::done();
    case Verb::Gone:
        if (screen.window(action.title) != nullptr)
            return Result::wait("the window " + window + " is still on screen");
        fTranscript.write(echo);
        return Result::done();
    default: {
        Result result = attempt_input(action, screen);
        if (result.is_done())
            fTranscript.write(echo);
        return result;
    }
    }
}

Result Player::attempt_input(const Action& action, Screen& screen)
{
    const std::string window = quote(action.title);
    const WindowPicture* target = screen.window(action.title);
    if (target == nullptr)
        return Result::wait("no window " + window + " is on screen");
    if (action.verb != Verb::Send) {
        // Modal windows are asked about only when the stage does not hold input back for them; an
        // open alert or menu counts either way.
        std::string blocked = screen.blocked(target->id, !fStage.keeps_modality());
        if (!blocked.empty())
            return Result::wait("the window " + window + " takes no input while " + blocked);
    }
    switch (action.verb) {
    case Verb::Type: {
        const ViewPicture* field = find_view(*target, ViewKind::TextField, action.first);
        if (field == nullptr)
            return Result::wait("the window " + window + " has no text field " +
                                action.first.describe() + " (it has " +
                                candidates(*target, ViewKind::TextField) + ")");
        return fStage.type(*target, *field, action.text);
    }
    case Verb::Press: {
        const ViewPicture* button = find_view(*target, ViewKind::Button, action.first);
        // A disabled button counts as not ready, so the press waits until the program enables it.
        if (button == nullptr || !button->enabled)
            return Result::wait("the window " + window + " has no enabled button " +
                                action.first.describe() + " (it has " +
                                candidates(*target, ViewKind::Button) + ")");
        return fStage.press(*target, *button);
    }
    case Verb::Enter:
        return fStage.enter(*target);
    case Verb::Choose: {
        const ViewPicture* field = find_view(*target, ViewKind::MenuField, action.first);
        if (field == nullptr)
            return Result::wait("the window " + window + " has no pop-up field " +
                                action.first.describe() + " (it has " +
                                candidates(*target, ViewKind::MenuField) + ")");
        int32 index = find_entry(field->items, action.second);
        // Waits rather than fails, because the program may still fill the field or enable the
        // item.
        if (index < 0)
            return Result::wait("the pop-up field " + quote(field->label) + " has no item " +
                                action.second.describe() + " that can be chosen (it has " +
                                items_text(field->items) + ")");
        return fStage.choose(*target, *field, index);
    }
    case Verb::Close:
        return fStage.close(*target);
    case Verb::Send:
        return fStage.send(*target, action.code);
    case Verb::Move:
        return fStage.move(*target, BPoint(action.x, action.y));
    case Verb::Resize:
        return fStage.resize(*target, action.x, action.y);
    // Failing here, instead of waiting, keeps perform from retrying until the deadline.
    default:
        return Result::fail("this action is not known here");
    }
}

std::string Player::perform(const std::string& line)
{
    std::optional<Action> action;
    // Line number 0 makes the other perform leave out its "line N: " prefix. A line that parses
    // but holds no action counts as done.
    if (Result parsed = script::parse_line(line, 0, &action); parsed.is_fail())
        return parsed.reason();
    if (!action)
        return "";
    return perform(*action);
}

std::string Player::perform(const Action& action)
{
    std::chrono::milliseconds timeout = this->timeout();
    // One deadline covers all tries of this action. It is tested after a try, so even a very short
    // timeout allows one.
    Clock::time_point deadline = Clock::now() + timeout;
    std::string source = trimmed(action.source);
    std::string where = action.line > 0 ? "line " + std::to_string(action.line) + ": " : "";
    while (true) {
        // What came before is done first, and the target is looked for in what it left.
        fStage.settle(deadline);
        Result result = Result::wait("");
        // The mark belongs to this very look, so a change that comes between the look and the wait
        // below still ends that wait.
        uint64 seen = fStage.with_screen(
            [&](Screen& screen) { result = attempt(action, screen, "> " + source); });
        if (result.is_done()) {
            {
                std::lock_guard lock(fMutex);
                // The front of fUnplayed is the script's action in play. The list is empty when
                // actions are performed without start.
                if (!fUnplayed.empty())
                    fUnplayed.erase(fUnplayed.begin());
            }
            fPlayed.notify_all();
            // Settling gets a full timeout of its own, as the tries may have used up the first
            // one.
            fStage.settle(Clock::now() + timeout);
            return "";
        }
        if (result.is_fail())
            return where + source + ": " + result.reason();
        // Asked after the try, so an action that the last screen already satisfies still counts as
        // done.
        if (exiting())
            return where + source + ": the program ended first (" + result.reason() + ")";
        if (Clock::now() >= deadline)
            return where + source + ": " + result.reason() + " (waited " + seconds(timeout) + ")";
        fStage.wait_for_change(seen, deadline);
    }
}

void Player::start(std::vector<Action> actions)
{
    {
        std::lock_guard lock(fMutex);
        // Filled before the exit handler and the thread exist, since finish takes an empty list to
        // mean that nothing is left to play.
        fUnplayed = actions;
    }
    gStarted = this;
    // atexit takes a plain function without arguments, so the lambda cannot capture this and
    // reaches the player through gStarted, which must be set first.
    atexit([] { gStarted->finish(); });
    std::thread([this, actions = std::move(actions)] { play(actions); }).detach();
}

void Player::play(std::vector<Action> actions)
{
    for (const Action& action : actions) {
        std::string error = perform(action);
        // fail does not return, so a later action runs only when the ones before it succeeded.
        if (!error.empty())
            fail(error);
    }
    {
        std::lock_guard lock(fMutex);
        // From here on alert_opened and menu_opened end the process instead of leaving the alert
        // or menu to the script.
        fScriptDone = true;
    }
    watch_after_script();
}

// After the last action nobody will answer: a program that still waits for the user a timeout
// later would wait forever.
void Player::watch_after_script()
{
    std::chrono::milliseconds timeout = this->timeout();
    Clock::time_point since = Clock::now();
    bool waited = false;
    while (true) {
        std::string waiting;
        uint64 seen =
            fStage.with_screen([&](Screen& screen) { waiting = screen.waiting_for_user(); });
        Clock::time_point now = Clock::now();
        // The clock starts when waiting begins. With a 20 s timeout, an alert first seen at 5 s
        // ends the process at 25 s; if a look finds nothing waiting in between, the next wait
        // starts afresh. One thing waiting after another without such a gap keeps the old start.
        if (!waiting.empty() && !waited)
            since = now;
        waited = !waiting.empty();
        if (waited && now - since >= timeout)
            fail("the script has ended, but the program still waits for the user: " + waiting);
        // While something waits, sleep no longer than its remaining time. Otherwise only a change
        // matters, and the distant deadline merely causes one more harmless look.
        fStage.wait_for_change(seen, waited ? since + timeout : now + std::chrono::hours(24));
    }
}

void Player::finish()
{
    std::unique_lock lock(fMutex);
    if (fUnplayed.empty())
        return;
    // What is left may still be done now (looking that a window is gone, say); anything that
    // needs the program fails at once, since the program is ending.
    fExiting = true;
    // Released so that the player's thread can take the mutex in exiting() once wake has ended its
    // wait.
    lock.unlock();
    fStage.wake();
    lock.lock();
    // Gives the mutex up while it waits, so perform can remove finished actions and notify. The
    // one timeout covers everything that is left, not each action.
    fPlayed.wait_for(lock, fTimeout, [&] { return fUnplayed.empty(); });
    if (fUnplayed.empty())
        return;
    // Copied under the lock, because the player's thread may still erase the front action once it
    // is released.
    const Action next = fUnplayed.front();
    lock.unlock();
    // Ends the process from within its exit handler, so the status becomes 3 whatever the program
    // itself gave.
    fail("the program ended before the script did; not done: line " + std::to_string(next.line) +
         ": " + trimmed(next.source));
}

} // namespace kit
