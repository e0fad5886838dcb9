#include "ScriptedDisplay.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "Input.h"
#include "LoopState.h"

namespace kit {

using script::Action;
using script::quote;
using script::Target;
using script::Verb;

namespace {

std::string number(float value)
{
    if (std::floor(value) == value && std::fabs(value) < 1e15)
        return std::to_string(static_cast<long long>(value));
    char buffer[32];
    snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value));
    return buffer;
}

std::string frame_text(BRect frame)
{
    return "(" + number(frame.left) + "," + number(frame.top) + ")-(" + number(frame.right) + "," +
           number(frame.bottom) + ")";
}

std::string limits_text(const SizeLimits& limits)
{
    if (!limits.set)
        return "";
    return " minimax(" + number(limits.min_width) + ", " + number(limits.min_height) + ", " +
           number(limits.max_width) + ", " + number(limits.max_height) + ", " +
           number(limits.weight) + ")";
}

std::string items_text(const std::vector<MenuEntry>& items)
{
    std::string out;
    for (const MenuEntry& item : items) {
        out += out.empty() ? "" : " ";
        out += item.separator ? "---" : quote(item.label);
    }
    return out;
}

const char* alignment_text(alignment align)
{
    switch (align) {
    case B_ALIGN_RIGHT:
        return "right";
    case B_ALIGN_CENTER:
        return "center";
    default:
        return "left";
    }
}

// One line for one view, without indentation.
std::string view_text(const ViewSnapshot& view)
{
    std::string line;
    switch (view.kind) {
    case ViewKind::Group:
        line = view.direction == B_VERTICAL ? "vgroup" : "hgroup";
        break;
    case ViewKind::Border:
        line = "border " + quote(view.label);
        break;
    case ViewKind::Button:
        line = "button " + quote(view.label);
        if (view.is_default)
            line += " default";
        break;
    case ViewKind::TextField:
        line = "textfield " + quote(view.label) + " = " + quote(view.text);
        break;
    case ViewKind::StringView:
        line = std::string("string ") + quote(view.text) + " " + alignment_text(view.align);
        break;
    case ViewKind::MenuField:
        line = "menufield " + quote(view.label) + " = " + quote(view.text) +
               " items: " + items_text(view.items);
        break;
    case ViewKind::Plain:
        line = "view";
        break;
    }
    if (!view.enabled)
        line += " disabled";
    if (view.focused)
        line += " focus";
    return line + limits_text(view.limits);
}

void tree_lines(const ViewSnapshot& view, int depth, std::vector<std::string>* out)
{
    out->push_back(std::string(static_cast<size_t>(depth) * 2, ' ') + view_text(view));
    for (const ViewSnapshot& child : view.children)
        tree_lines(child, depth + 1, out);
}

void flatten(const std::vector<ViewSnapshot>& views, std::vector<const ViewSnapshot*>* out)
{
    for (const ViewSnapshot& view : views) {
        out->push_back(&view);
        flatten(view.children, out);
    }
}

std::vector<const ViewSnapshot*> flatten(const WindowSnapshot& window)
{
    std::vector<const ViewSnapshot*> out;
    flatten(window.views, &out);
    return out;
}

bool same_shape(const std::vector<const ViewSnapshot*>& a,
                const std::vector<const ViewSnapshot*>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i]->serial != b[i]->serial || a[i]->children.size() != b[i]->children.size())
            return false;
    }
    return true;
}

bool same_items(const std::vector<MenuEntry>& a, const std::vector<MenuEntry>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++) {
        if (a[i].label != b[i].label || a[i].separator != b[i].separator ||
            a[i].enabled != b[i].enabled)
            return false;
    }
    return true;
}

int32 marked_index(const std::vector<MenuEntry>& items)
{
    for (size_t i = 0; i < items.size(); i++) {
        if (items[i].marked)
            return static_cast<int32>(i) + 1;
    }
    return 0;
}

// The position of a view among the views of its kind in the window, as #N names it.
std::string ordinal(const std::vector<const ViewSnapshot*>& views, const ViewSnapshot* view)
{
    int32 n = 0;
    for (const ViewSnapshot* v : views) {
        if (v->kind == view->kind)
            n++;
        if (v == view)
            break;
    }
    return "#" + std::to_string(n);
}

std::string view_name(const std::vector<const ViewSnapshot*>& views, const ViewSnapshot* view)
{
    switch (view->kind) {
    case ViewKind::Button:
    case ViewKind::MenuField:
        return quote(view->label);
    default:
        return ordinal(views, view);
    }
}

void diff(const WindowSnapshot& before, const WindowSnapshot& after, std::vector<std::string>* out)
{
    std::string window = quote(after.title);
    if (before.title != after.title)
        out->push_back("title " + quote(before.title) + " " + window);
    if (before.frame != after.frame)
        out->push_back("frame " + window + " " + frame_text(after.frame));
    std::vector<const ViewSnapshot*> old = flatten(before);
    std::vector<const ViewSnapshot*> now = flatten(after);
    if (!same_shape(old, now)) {
        out->push_back("tree " + window);
        for (const ViewSnapshot& view : after.views)
            tree_lines(view, 1, out);
        return;
    }
    for (size_t i = 0; i < now.size(); i++) {
        const ViewSnapshot& a = *old[i];
        const ViewSnapshot& b = *now[i];
        std::string name = window + " " + view_name(now, &b);
        if (b.kind == ViewKind::MenuField) {
            if (!same_items(a.items, b.items))
                out->push_back("items " + name + ": " + items_text(b.items));
            int32 marked = marked_index(b.items);
            if (marked != marked_index(a.items) || a.text != b.text)
                out->push_back("mark " + name + " " + quote(b.text) + " #" +
                               std::to_string(marked));
        } else if (a.text != b.text) {
            out->push_back((b.kind == ViewKind::TextField ? "text " : "string ") + name + " " +
                           quote(b.text));
        }
        if (a.label != b.label && b.kind != ViewKind::MenuField)
            out->push_back("label " + name + " " + quote(b.label));
        if (a.is_default != b.is_default && b.is_default)
            out->push_back("default " + name);
        if (a.focused != b.focused && b.focused)
            out->push_back("focus " + name);
        if (a.enabled != b.enabled)
            out->push_back((b.enabled ? "enabled " : "disabled ") + name);
    }
}

// Finds a view of a kind by label (the first with it) or by position (#N among its kind).
const ViewSnapshot* find_view(const WindowSnapshot& window, ViewKind kind, const Target& target)
{
    int32 n = 0;
    for (const ViewSnapshot* view : flatten(window)) {
        if (view->kind != kind)
            continue;
        n++;
        if (target.by_index() ? n == target.index : view->label == target.label)
            return view;
    }
    return nullptr;
}

std::string list_of(const WindowSnapshot& window, ViewKind kind)
{
    std::string out;
    for (const ViewSnapshot* view : flatten(window)) {
        if (view->kind == kind)
            out += (out.empty() ? "" : ", ") + quote(view->label);
    }
    return out.empty() ? "none" : out;
}

// Index (0-based) of a menu entry named by label (first usable one) or by #N (any entry).
int32 find_entry(const std::vector<MenuEntry>& items, const Target& target)
{
    for (size_t i = 0; i < items.size(); i++) {
        const MenuEntry& item = items[i];
        bool match = target.by_index() ? static_cast<int32>(i) + 1 == target.index
                                       : !item.separator && item.label == target.label;
        if (match)
            return item.separator || !item.enabled ? -2 : static_cast<int32>(i);
    }
    return -1;
}

std::string seconds(std::chrono::milliseconds ms)
{
    return number(static_cast<float>(ms.count()) / 1000.0f) + " s";
}

ScriptedDisplay* gPlaying = nullptr;

} // namespace

ScriptedDisplay::ScriptedDisplay(Options options) : fOptions(options) {}

ScriptedDisplay::~ScriptedDisplay() = default;

void ScriptedDisplay::write(const std::string& line)
{
    if (fOptions.transcript == nullptr) {
        fMemory += line;
        fMemory += '\n';
        return;
    }
    std::string whole = line + "\n";
    fwrite(whole.data(), 1, whole.size(), fOptions.transcript);
    fflush(fOptions.transcript);
}

std::string ScriptedDisplay::transcript() const
{
    std::lock_guard lock(fMutex);
    return fMemory;
}

void ScriptedDisplay::set_timeout(std::chrono::milliseconds timeout)
{
    std::lock_guard lock(fMutex);
    fOptions.timeout = timeout;
}

void ScriptedDisplay::window_shown(const WindowSnapshot& window)
{
    std::lock_guard lock(fMutex);
    write("show " + quote(window.title) + " " + frame_text(window.frame));
    std::vector<std::string> lines;
    for (const ViewSnapshot& view : window.views)
        tree_lines(view, 1, &lines);
    for (const std::string& line : lines)
        write(line);
    fWindows.push_back(window);
    fChanged.notify_all();
}

void ScriptedDisplay::window_changed(const WindowSnapshot& window)
{
    std::lock_guard lock(fMutex);
    for (WindowSnapshot& known : fWindows) {
        if (known.id != window.id)
            continue;
        std::vector<std::string> lines;
        diff(known, window, &lines);
        for (const std::string& line : lines)
            write(line);
        known = window;
        fChanged.notify_all();
        return;
    }
}

void ScriptedDisplay::window_closed(int32 window)
{
    std::lock_guard lock(fMutex);
    for (auto it = fWindows.begin(); it != fWindows.end(); ++it) {
        if (it->id == window) {
            write("hide " + quote(it->title));
            fWindows.erase(it);
            fChanged.notify_all();
            return;
        }
    }
}

int32 ScriptedDisplay::run_alert(const AlertRequest& alert)
{
    std::unique_lock lock(fMutex);
    std::string line = "alert ";
    if (!alert.title.empty())
        line += "title " + quote(alert.title) + " ";
    line += quote(alert.text);
    for (const std::string& button : alert.buttons)
        line += " [" + button + "]";
    write(line);
    if (fScriptDone)
        fail("an alert appeared after the last action: " + quote(alert.text));
    PendingAlert pending{alert, find_thread(nullptr)};
    fAlerts.push_back(&pending);
    // Only now, with the alert in the transcript, does this thread count as waiting.
    UserWait waiting;
    fChanged.notify_all();
    fChanged.wait(lock, [&] { return pending.answered; });
    return pending.answer;
}

int32 ScriptedDisplay::run_menu(const MenuRequest& menu)
{
    std::unique_lock lock(fMutex);
    write("menu " + quote(menu.name) + " at (" + number(menu.where.x) + "," + number(menu.where.y) +
          "): " + items_text(menu.items));
    if (fScriptDone)
        fail("a menu popped up after the last action: " + quote(menu.name));
    PendingMenu pending{menu, find_thread(nullptr)};
    fMenu = &pending;
    UserWait waiting;
    fChanged.notify_all();
    fChanged.wait(lock, [&] { return pending.answered; });
    fMenu = nullptr;
    return pending.answer;
}

void ScriptedDisplay::beep()
{
    std::lock_guard lock(fMutex);
    write("beep");
}

const WindowSnapshot* ScriptedDisplay::find_window(const std::string& title) const
{
    for (const WindowSnapshot& window : fWindows) {
        if (window.title == title)
            return &window;
    }
    return nullptr;
}

std::string ScriptedDisplay::blocked_by(const WindowSnapshot& window) const
{
    if (!fAlerts.empty())
        return "an alert is open";
    if (fMenu != nullptr)
        return "a pop-up menu is open";
    for (const WindowSnapshot& other : fWindows) {
        bool modal = other.feel == B_MODAL_APP_WINDOW_FEEL || other.feel == B_MODAL_ALL_WINDOW_FEEL;
        if (other.id != window.id && modal)
            return "the window " + quote(other.title) + " is open";
    }
    return "";
}

std::string ScriptedDisplay::try_action(const Action& action, const std::string& echo)
{
    // The action goes into the transcript when it is done, just before what it causes.
    auto announce = [&] { write(echo); };
    const std::string window = quote(action.title);
    switch (action.verb) {
    case Verb::Alert: {
        if (fAlerts.empty())
            return "wait: no alert is open";
        PendingAlert* alert = fAlerts.front();
        const std::vector<std::string>& buttons = alert->request.buttons;
        int32 index = -1;
        for (size_t i = 0; i < buttons.size(); i++) {
            if (action.first.by_index() ? static_cast<int32>(i) + 1 == action.first.index
                                        : buttons[i] == action.first.label) {
                index = static_cast<int32>(i);
                break;
            }
        }
        if (index < 0) {
            std::string names;
            for (const std::string& button : buttons)
                names += (names.empty() ? "" : ", ") + quote(button);
            return "the alert " + quote(alert->request.text) + " has no button " +
                   action.first.describe() + " (it has " + names + ")";
        }
        fAlerts.pop_front();
        announce();
        write("answer " + quote(buttons[static_cast<size_t>(index)]));
        alert->answer = index;
        alert->answered = true;
        user_answered(alert->thread);
        return "";
    }
    case Verb::Menu:
    case Verb::Dismiss: {
        if (fMenu == nullptr || fMenu->answered)
            return "wait: no pop-up menu is open";
        int32 index = -1;
        if (action.verb == Verb::Menu) {
            index = find_entry(fMenu->request.items, action.first);
            if (index < 0)
                return "the menu " + quote(fMenu->request.name) + " has no item " +
                       action.first.describe() + " that can be chosen";
            announce();
            write("chose " + quote(fMenu->request.items[static_cast<size_t>(index)].label));
        } else {
            announce();
            write("dismissed");
        }
        fMenu->answer = index;
        fMenu->answered = true;
        user_answered(fMenu->thread);
        return "";
    }
    case Verb::Window:
        if (find_window(action.title) == nullptr)
            return "wait: no window " + window + " is on screen";
        announce();
        return "";
    case Verb::Gone:
        if (find_window(action.title) != nullptr)
            return "wait: the window " + window + " is still on screen";
        announce();
        return "";
    default:
        break;
    }

    const WindowSnapshot* target = find_window(action.title);
    if (target == nullptr)
        return "wait: no window " + window + " is on screen";
    std::string blocked = blocked_by(*target);
    if (!blocked.empty())
        return "wait: the window " + window + " takes no input while " + blocked;
    status_t posted = B_OK;
    switch (action.verb) {
    case Verb::Type: {
        const ViewSnapshot* field = find_view(*target, ViewKind::TextField, action.first);
        if (field == nullptr)
            return "wait: the window " + window + " has no text field " + action.first.describe() +
                   " (it has " + list_of(*target, ViewKind::TextField) + ")";
        announce();
        posted = input::set_text(target->id, field->serial, action.text);
        break;
    }
    case Verb::Press: {
        const ViewSnapshot* button = find_view(*target, ViewKind::Button, action.first);
        if (button == nullptr || !button->enabled)
            return "wait: the window " + window + " has no enabled button " +
                   action.first.describe() + " (it has " + list_of(*target, ViewKind::Button) + ")";
        announce();
        posted = input::press(target->id, button->serial);
        break;
    }
    case Verb::Enter:
        announce();
        posted = input::enter(target->id);
        break;
    case Verb::Choose: {
        const ViewSnapshot* field = find_view(*target, ViewKind::MenuField, action.first);
        if (field == nullptr)
            return "wait: the window " + window + " has no pop-up field " +
                   action.first.describe() + " (it has " + list_of(*target, ViewKind::MenuField) +
                   ")";
        int32 index = find_entry(field->items, action.second);
        if (index < 0)
            return "wait: the pop-up field " + quote(field->label) + " has no item " +
                   action.second.describe() + " that can be chosen (it has " +
                   items_text(field->items) + ")";
        announce();
        posted = input::choose(target->id, field->serial, index);
        break;
    }
    case Verb::Close:
        announce();
        posted = input::close(target->id);
        break;
    case Verb::Send:
        announce();
        posted = input::send(target->id, action.code);
        break;
    case Verb::Move:
        announce();
        posted = input::moved(target->id, BPoint(action.x, action.y));
        break;
    case Verb::Resize:
        announce();
        posted = input::resized(target->id, action.x, action.y);
        break;
    default:
        break;
    }
    if (posted != B_OK)
        return "wait: the window " + window + " is going away";
    return "";
}

std::string ScriptedDisplay::perform(const std::string& line)
{
    std::string error;
    std::optional<Action> action = script::parse_line(line, 0, &error);
    if (!error.empty())
        return error;
    if (!action)
        return "";
    return perform(*action);
}

std::string ScriptedDisplay::perform(const Action& action)
{
    using clock = std::chrono::steady_clock;
    std::chrono::milliseconds timeout;
    {
        std::lock_guard lock(fMutex);
        timeout = fOptions.timeout;
    }
    auto deadline = clock::now() + timeout;
    auto remaining = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    };
    std::string source = action.source;
    while (!source.empty() && isspace(static_cast<unsigned char>(source.back())))
        source.pop_back();
    size_t start = source.find_first_not_of(" \t");
    source = start == std::string::npos ? source : source.substr(start);
    std::string where = action.line > 0 ? "line " + std::to_string(action.line) + ": " : "";
    while (true) {
        wait_until_quiet(std::max(remaining(), std::chrono::milliseconds(0)));
        std::unique_lock lock(fMutex);
        std::string result = try_action(action, "> " + source);
        if (result.empty()) {
            if (fPlaying && !fUnplayed.empty())
                fUnplayed.erase(fUnplayed.begin());
            fChanged.notify_all();
            lock.unlock();
            wait_until_quiet(timeout);
            return "";
        }
        if (result.rfind("wait: ", 0) != 0)
            return where + source + ": " + result;
        if (fExiting)
            return where + source + ": the program ended first (" + result.substr(6) + ")";
        if (remaining().count() <= 0)
            return where + source + ": " + result.substr(6) + " (waited " + seconds(timeout) + ")";
        fChanged.wait_for(lock, std::chrono::milliseconds(50));
    }
}

std::string ScriptedDisplay::waiting_for_user() const
{
    if (!fAlerts.empty())
        return "an alert is open: " + quote(fAlerts.front()->request.text);
    if (fMenu != nullptr)
        return "the pop-up menu " + quote(fMenu->request.name) + " is open";
    if (!fWindows.empty())
        return "the window " + quote(fWindows.front().title) + " is on screen";
    return "";
}

void ScriptedDisplay::fail(const std::string& message)
{
    // Called with fMutex held or not; the process ends here either way.
    std::string line = "script: " + message;
    if (fOptions.transcript != nullptr && fOptions.transcript != stderr) {
        std::string whole = line + "\n";
        fwrite(whole.data(), 1, whole.size(), fOptions.transcript);
        fflush(fOptions.transcript);
    }
    fprintf(stderr, "%s\n", line.c_str());
    fflush(stdout);
    fflush(stderr);
    _exit(3);
}

void ScriptedDisplay::play(std::vector<Action> actions)
{
    for (const Action& action : actions) {
        std::string error = perform(action);
        if (!error.empty())
            fail(error);
    }
    auto since = std::chrono::steady_clock::now();
    {
        std::lock_guard lock(fMutex);
        fScriptDone = true;
    }
    // After the last action nobody will answer: a program that still waits for the user would
    // wait forever.
    while (true) {
        std::unique_lock lock(fMutex);
        fChanged.wait_for(lock, std::chrono::milliseconds(100));
        std::string waiting = waiting_for_user();
        auto now = std::chrono::steady_clock::now();
        if (waiting.empty())
            since = now;
        else if (now - since > fOptions.timeout)
            fail("the script has ended, but the program still waits for the user: " + waiting);
    }
}

void ScriptedDisplay::finish_check()
{
    std::unique_lock lock(fMutex);
    if (fUnplayed.empty())
        return;
    // What is left may still be done now (looking that a window is gone, say); anything that
    // needs the program fails at once, since the program is ending.
    fExiting = true;
    fChanged.notify_all();
    fChanged.wait_for(lock, fOptions.timeout, [&] { return fUnplayed.empty(); });
    if (fUnplayed.empty())
        return;
    const Action& next = fUnplayed.front();
    std::string source = next.source;
    int line = next.line;
    lock.unlock();
    fail("the program ended before the script did; not done: line " + std::to_string(line) + ": " +
         source);
}

std::unique_ptr<Display> ScriptedDisplay::from_environment()
{
    const char* path = getenv("UI_SCRIPT");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fprintf(stderr, "UI_SCRIPT: cannot read %s: %s\n", path, strerror(errno));
        _exit(3);
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<Action> actions;
    std::string error;
    if (!script::parse_script(text.str(), &actions, &error)) {
        fprintf(stderr, "UI_SCRIPT %s: %s\n", path, error.c_str());
        _exit(3);
    }
    Options options;
    options.transcript = stderr;
    if (const char* out = getenv("UI_TRANSCRIPT"); out != nullptr && *out != '\0') {
        options.transcript = fopen(out, "a");
        if (options.transcript == nullptr) {
            fprintf(stderr, "UI_TRANSCRIPT: cannot write %s: %s\n", out, strerror(errno));
            _exit(3);
        }
    }
    if (const char* timeout = getenv("UI_TIMEOUT"); timeout != nullptr && *timeout != '\0') {
        char* rest = nullptr;
        double value = strtod(timeout, &rest);
        if (*rest != '\0' || !(value > 0)) {
            fprintf(stderr, "UI_TIMEOUT: %s is not a number of seconds\n", timeout);
            _exit(3);
        }
        options.timeout = std::chrono::milliseconds(static_cast<long long>(value * 1000));
    }
    auto display = std::make_unique<ScriptedDisplay>(options);
    display->fPlaying = true;
    display->fUnplayed = actions;
    gPlaying = display.get();
    atexit([] { gPlaying->finish_check(); });
    std::thread([player = display.get(), actions] { player->play(actions); }).detach();
    return display;
}

} // namespace kit
