// The scripted user of the desktop back end: plays a script of the scripted display's language
// (docs/ui-script.md) on the real Qt widgets, with mouse and key events that go the way the
// window system's would (so a modal window really blocks them), and writes a transcript of
// what the widgets show, read from the widgets themselves. See docs/desktop.md.
#include <QApplication>
#include <QComboBox>
#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unistd.h>

#include "Input.h"
#include "LoopState.h"
#include "PlayerLink.h"
#include "Script.h"

namespace kit::qt {

namespace {

using script::Action;
using script::quote;
using script::Target;
using script::Verb;
using Clock = std::chrono::steady_clock;

// The result is UTF-8, whatever the locale.
std::string str(const QString& text) { return text.toStdString(); }

// Texts of buttons and menu items carry '&' doubled (a single one marks a shortcut key).
std::string plain(const QString& text)
{
    // The doubled '&' is parked as the byte 1 while single ones are removed, then comes back as
    // one '&': "Cut && &Paste" becomes "Cut & Paste". Removing first would lose both kinds.
    QString out = text;
    out.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    out.remove(QLatin1Char('&'));
    out.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return str(out);
}

std::string rect_text(const QRect& r)
{
    // QRect's right and bottom are the last pixels inside, so a rectangle at 10,20 of 100 by 50
    // pixels reads (10,20)-(109,69).
    return "(" + std::to_string(r.left()) + "," + std::to_string(r.top()) + ")-(" +
           std::to_string(r.right()) + "," + std::to_string(r.bottom()) + ")";
}

std::string kind_of(const QWidget* widget)
{
    // The dynamic property kitKind decides whether a widget takes part in the transcript at all;
    // without it the answer is "" and read_widget passes over the widget.
    QVariant kind = widget->property("kitKind");
    return kind.isValid() ? str(kind.toString()) : "";
}

// One widget of a window as the user sees it.
struct Seen {
    std::string kind;
    // Direct children of the window have depth 1; line_of indents by two spaces per level.
    int depth = 0;
    // Not owned. In a snapshot from an earlier look the widget may be gone, so there the pointer
    // serves only for comparison.
    QWidget* widget = nullptr;
    std::string label;
    std::string text;
    std::vector<std::string> items;
    // Counted from 0, with -1 for no current item; the transcript adds 1.
    int marked = -1;
    bool is_default = false;
    bool focus = false;
    bool enabled = true;
    std::string align;
    QRect frame; // in the window
};

// A snapshot of a window by value: its title and texts can still be written after the window
// itself has been destroyed.
struct SeenWindow {
    std::string title;
    QRect frame;
    bool modal = false;
    std::vector<Seen> widgets;
};

bool is_window(const QWidget* widget)
{
    // A hidden window fails this test, so for the transcript hiding a window and destroying it are
    // the same event.
    return widget->isWindow() && widget->property("kitWindow").isValid() && widget->isVisible();
}

bool is_alert(const QWidget* widget)
{
    return widget->isWindow() && widget->property("kitAlert").isValid() && widget->isVisible();
}

QMenu* open_menu()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->property("kitMenu").isValid() && widget->isVisible())
            return qobject_cast<QMenu*>(widget);
    }
    return nullptr;
}

// Appends the widget and then its children, parents first. That order is the order of the
// transcript's lines and the one by which #N counts, so changing it renumbers the targets of
// scripts.
void read_widget(QWidget* window, QWidget* widget, int depth, std::vector<Seen>* out)
{
    std::string kind = kind_of(widget);
    // Returning here also leaves out everything below the widget, so a marked widget must have
    // marked ancestors up to the window to be seen.
    if (kind.empty())
        return;
    Seen seen;
    seen.kind = kind;
    seen.depth = depth;
    seen.widget = widget;
    seen.enabled = widget->isEnabled();
    // Taken relative to the window, so dragging the window changes only the window's own frame and
    // not that of each widget in it.
    seen.frame = QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
    // This is the widget that has or would get the focus within this window, so the answer does
    // not depend on which window is active.
    QWidget* focus = window->focusWidget();
    // A field's focus is that of its editing part; a group never has it.
    bool field = kind == "textfield" || kind == "menufield";
    seen.focus = focus != nullptr && (focus == widget || (field && widget->isAncestorOf(focus)));
    if (kind == "border") {
        seen.label = str(widget->accessibleName());
    } else if (kind == "button") {
        auto* button = qobject_cast<QPushButton*>(widget);
        seen.label = plain(button->text());
        seen.is_default = button->isDefault();
    } else if (kind == "textfield") {
        auto* caption = widget->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        auto* edit = widget->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        seen.label = caption != nullptr ? str(caption->text()) : "";
        seen.text = edit != nullptr ? str(edit->text()) : "";
    } else if (kind == "string") {
        auto* label = qobject_cast<QLabel*>(widget);
        seen.text = str(label->text());
        Qt::Alignment a = label->alignment();
        // Right is tested before centre, and whatever is neither counts as left.
        seen.align = a & Qt::AlignRight ? "right" : a & Qt::AlignHCenter ? "center" : "left";
    } else if (kind == "menufield") {
        auto* caption = widget->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        auto* popup = widget->findChild<QComboBox*>(QString(), Qt::FindDirectChildrenOnly);
        seen.label = caption != nullptr ? str(caption->text()) : "";
        if (popup != nullptr) {
            // The shown text comes from its own property, not from the current item, so text and
            // mark can change independently; diff compares both.
            seen.text = str(popup->property("kitShown").toString());
            for (int i = 0; i < popup->count(); i++) {
                // QComboBox marks a separator it inserts by this description on the item; its text
                // does not tell.
                bool separator = popup->itemData(i, Qt::AccessibleDescriptionRole).toString() ==
                                 QLatin1String("separator");
                // Items go through quote and a separator does not, which keeps an item whose text
                // is three dashes apart from a separator.
                seen.items.push_back(separator ? "---" : quote(str(popup->itemText(i))));
            }
            seen.marked = popup->currentIndex();
        }
    }
    out->push_back(seen);
    for (QObject* child : widget->children()) {
        if (auto* w = qobject_cast<QWidget*>(child))
            read_widget(window, w, depth + 1, out);
    }
}

SeenWindow read_window(QWidget* window)
{
    SeenWindow seen;
    seen.title = str(window->windowTitle());
    seen.frame = window->geometry();
    // Window-modal and application-modal are not told apart.
    seen.modal = window->windowModality() != Qt::NonModal;
    for (QObject* child : window->children()) {
        if (auto* w = qobject_cast<QWidget*>(child))
            read_widget(window, w, 1, &seen.widgets);
    }
    return seen;
}

std::string items_text(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "" : " ") + item;
    return out;
}

std::string line_of(const Seen& seen)
{
    // Leading spaces only show the nesting: a widget at depth 2 starts after four of them.
    std::string line = std::string(static_cast<size_t>(seen.depth) * 2, ' ');
    if (seen.kind == "border")
        line += "border " + quote(seen.label);
    else if (seen.kind == "button")
        line += "button " + quote(seen.label) + (seen.is_default ? " default" : "");
    else if (seen.kind == "textfield")
        line += "textfield " + quote(seen.label) + " = " + quote(seen.text);
    else if (seen.kind == "string")
        line += "string " + quote(seen.text) + " " + seen.align;
    else if (seen.kind == "menufield")
        line += "menufield " + quote(seen.label) + " = " + quote(seen.text) +
                " items: " + items_text(seen.items);
    else
        line += seen.kind;
    // The suffixes come in a fixed order: disabled, focus, then the frame, which ends every line.
    if (!seen.enabled)
        line += " disabled";
    if (seen.focus)
        line += " focus";
    return line + " @" + rect_text(seen.frame);
}

// The position of a widget among those of its kind, as #N names it.
std::string ordinal(const SeenWindow& window, size_t index)
{
    // The count includes the widget itself, so it starts at 1. With the kinds string, button,
    // string, index 2 gives #2. find_widget counts the same way, so the number can be used in a
    // script.
    int n = 0;
    for (size_t i = 0; i <= index; i++) {
        if (window.widgets[i].kind == window.widgets[index].kind)
            n++;
    }
    return "#" + std::to_string(n);
}

std::string name_of(const SeenWindow& window, size_t index)
{
    const Seen& seen = window.widgets[index];
    // Only these two kinds are named by label. Text fields are named by number even when they have
    // a caption.
    if (seen.kind == "button" || seen.kind == "menufield")
        return quote(seen.label);
    return ordinal(window, index);
}

// Sets a flag when an event of a type reaches a widget of one window: the window system's
// path drops input to a window that a modal one blocks.
class Delivery : public QObject {
public:
    // The filter sits on the application, so it sees events for every object of the Qt thread. The
    // object must exist before the input is sent, or the event passes unnoticed.
    Delivery(QWidget* window, QEvent::Type type) : fWindow(window), fType(type)
    {
        qApp->installEventFilter(this);
    }
    ~Delivery() override { qApp->removeEventFilter(this); }
    bool seen() const { return fSeen; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Events also pass the filter on their way through objects that are not widgets, such as
        // the native window. Only arrival at a widget proves delivery, and the test for a widget
        // makes the cast below valid.
        if (event->type() == fType && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == fWindow)
            fSeen = true;
        // False lets the event travel on; true would swallow the very input being watched.
        return false;
    }

private:
    // Only compared, never dereferenced, so the window may be destroyed by the input being
    // watched.
    QWidget* fWindow;
    QEvent::Type fType;
    bool fSeen = false;
};

// Clicks the widget at a point of its own coordinates, or at its centre when none is given. The
// answer tells whether the press reached the window, not whether the widget reacted to it; callers
// take false as being blocked by something modal.
bool click(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    QWidget* window = widget->window();
    QWindow* handle = window->windowHandle();
    // A widget has no native window until it is first created on screen, and without one there is
    // nothing to send events to.
    if (handle == nullptr)
        return false;
    QPoint local = at.x() < 0 ? widget->rect().center() : at;
    // The events go to the native window, so the point must be in window coordinates; Qt then
    // finds the widget under it, as it does for a real mouse.
    QPoint pos = widget->mapTo(window, local);
    Delivery delivery(window, QEvent::MouseButtonPress);
    QTest::mouseMove(handle, pos);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, pos);
    // A push button acts on the release, so the code connected to it runs inside this call and may
    // close the window.
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, pos);
    return delivery.seen();
}

bool key(QWidget* window, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = QString())
{
    QWindow* handle = window->windowHandle();
    if (handle == nullptr)
        return false;
    Delivery delivery(window, QEvent::KeyPress);
    // Enters where key events of the platform do, so Qt itself picks the receiver and applies
    // modality. Sending to a widget directly would go around both.
    qt_handleKeyEvent(handle, QEvent::KeyPress, code, modifiers, text);
    qt_handleKeyEvent(handle, QEvent::KeyRelease, code, modifiers, text);
    // While a pop-up is open Qt gives keys to it instead of the window, so the filter may see
    // nothing though the key was taken.
    return delivery.seen() || QApplication::activePopupWidget() != nullptr;
}

// A state machine driven by tick on the Qt thread. Acting tries the current action until it
// succeeds or its time is up, Settling waits for its effects, and then comes the next action or,
// after the last, Done. Each tick first writes what changed on screen, so effects stand in the
// transcript before the echo of the action that follows them.
class DesktopPlayer final : public QObject, public Player {
public:
    DesktopPlayer(PlayerHost* host, std::vector<Action> actions, FILE* transcript,
                  std::chrono::milliseconds timeout)
        : fHost(host), fActions(std::move(actions)), fTranscript(transcript), fTimeout(timeout)
    {
        fTimer.setInterval(10);
        // The timer also fires in nested event loops, such as that of an open menu or a modal
        // dialog.
        connect(&fTimer, &QTimer::timeout, this, [this] { tick(); });
        fTimer.start();
        // The first action's time runs from here, so it includes the program's start until its
        // first window shows.
        fDeadline = Clock::now() + fTimeout;
    }

    void beeped() override { write("beep"); }

    void stop() override
    {
        // The timer goes first so that no tick follows; the last look then records changes made
        // since the previous one.
        fTimer.stop();
        observe();
    }

    // At the end of the process: what was not played is an error.
    void finish_check()
    {
        // Runs in an exit handler, possibly on another thread than the ticks, hence the lock. It
        // is kept while failing, because fail_locked expects it and does not return.
        std::lock_guard lock(fMutex);
        // With every action done the process keeps the exit status it was ending with.
        if (fNext >= fActions.size())
            return;
        const Action& next = fActions[fNext];
        std::string line = "the program ended before the script did; not done: line " +
                           std::to_string(next.line) + ": " + trimmed(next.source);
        fail_locked(line);
    }

private:
    enum class Phase { Acting, Settling, Done };

    static std::string trimmed(std::string source)
    {
        // The cast matters for bytes of UTF-8 text: where char is signed they are negative, which
        // isspace does not accept.
        while (!source.empty() && isspace(static_cast<unsigned char>(source.back())))
            source.pop_back();
        size_t start = source.find_first_not_of(" \t");
        // Nothing is found only when the loop above has already emptied the string, so a blank
        // line gives "".
        return start == std::string::npos ? source : source.substr(start);
    }

    void write(const std::string& line)
    {
        std::string whole = line + "\n";
        fwrite(whole.data(), 1, whole.size(), fTranscript);
        // Flushed line by line because _exit drops whatever is still buffered, and so that a
        // killed process leaves a complete transcript up to its last line.
        fflush(fTranscript);
    }

    [[noreturn]] void fail(const std::string& message)
    {
        // The mutex is not recursive: code that already holds it must call fail_locked instead.
        std::lock_guard lock(fMutex);
        fail_locked(message);
    }

    // Needs fMutex held by the caller. Ends the process with status 3, after writing the reason to
    // the transcript and to stderr.
    [[noreturn]] void fail_locked(const std::string& message)
    {
        std::string line = "script: " + message;
        // With stderr as the transcript the line would otherwise appear twice.
        if (fTranscript != stderr)
            write(line);
        fprintf(stderr, "%s\n", line.c_str());
        // The program's own output would be lost without this, since _exit does not flush it.
        fflush(stdout);
        fflush(stderr);
        // Not exit: that would run the handler that calls finish_check, which would wait forever
        // for the mutex held here, and this code may itself be running in that handler.
        _exit(3);
    }

    size_t current()
    {
        std::lock_guard lock(fMutex);
        return fNext;
    }

    bool quiet() const
    {
        // A timeout of zero only asks. Waiting here would block the Qt thread, and with it the
        // work being waited for.
        return wait_until_quiet(std::chrono::milliseconds(0)) && fHost->pending() == 0;
    }

    std::vector<QWidget*> windows() const
    {
        std::vector<QWidget*> out;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (is_window(widget))
                out.push_back(widget);
        }
        // Qt promises no order for its top-level widgets. Sorting by the looper number makes the
        // order repeatable, so of two windows with the same title find_window takes the one with
        // the lower number.
        std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
            return a->property("kitWindow").toInt() < b->property("kitWindow").toInt();
        });
        return out;
    }

    QWidget* find_window(const std::string& title) const
    {
        for (QWidget* window : windows()) {
            if (str(window->windowTitle()) == title)
                return window;
        }
        return nullptr;
    }

    std::vector<QWidget*> alerts()
    {
        // Oldest first, in the order observe noticed them. An alert that observe has not met yet
        // is missing, which is why tick looks at the screen before it tries an action.
        std::vector<QWidget*> out;
        for (const QPointer<QWidget>& alert : fAlertOrder) {
            // The guarded pointer turns null when an alert is destroyed; one that is merely hidden
            // is dropped by is_alert.
            if (alert != nullptr && is_alert(alert))
                out.push_back(alert);
        }
        return out;
    }

    static std::string alert_text(QWidget* alert)
    {
        // An alert can hold other labels; the property marks the one with its message.
        for (QLabel* label : alert->findChildren<QLabel*>()) {
            if (label->property("kitAlertText").isValid())
                return str(label->text());
        }
        return "";
    }

    static std::vector<QPushButton*> buttons_of(QWidget* alert)
    {
        // The order found here is the one by which a script's #N counts the buttons.
        QList<QPushButton*> found = alert->findChildren<QPushButton*>();
        return std::vector<QPushButton*>(found.begin(), found.end());
    }

    // Writes what changed on screen since the last look.
    void observe()
    {
        std::map<QWidget*, SeenWindow> now;
        for (QWidget* window : windows())
            now[window] = read_window(window);
        // Windows that went are written first, with the title from the last look, since the
        // pointer may no longer lead to a widget.
        for (auto& [window, before] : fSeen) {
            if (now.count(window) == 0)
                write("hide " + quote(before.title));
        }
        for (auto& [window, seen] : now) {
            auto found = fSeen.find(window);
            if (found == fSeen.end()) {
                // A new window is written whole, one line per widget; from then on only
                // differences are.
                write("show " + quote(seen.title) + " " + rect_text(seen.frame) +
                      (seen.modal ? " modal" : ""));
                for (const Seen& widget : seen.widgets)
                    write(line_of(widget));
                continue;
            }
            diff(found->second, seen);
        }
        // Replaced only after all comparisons; the next look is measured against this one.
        fSeen = std::move(now);

        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!is_alert(widget) || fAlertsSeen.count(widget))
                continue;
            // Noted before anything is written, so each alert gets one line however many ticks it
            // stays open.
            fAlertsSeen[widget] = true;
            fAlertOrder.emplace_back(widget);
            std::string line = "alert ";
            if (!widget->windowTitle().isEmpty())
                line += "title " + quote(str(widget->windowTitle())) + " ";
            line += quote(alert_text(widget));
            for (QPushButton* button : buttons_of(widget))
                line += " [" + plain(button->text()) + "]";
            write(line);
            // No action is left that could answer it, so the failure comes at once instead of
            // after the timeout.
            if (fPhase == Phase::Done)
                fail("an alert appeared after the last action: " + quote(alert_text(widget)));
        }
        QMenu* menu = open_menu();
        if (menu != nullptr && menu != fMenuSeen) {
            fMenuSeen = menu;
            std::vector<std::string> items;
            for (QAction* action : menu->actions())
                items.push_back(action->isSeparator() ? "---" : quote(plain(action->text())));
            // Screen coordinates, unlike the widgets' frames.
            QPoint at = menu->geometry().topLeft();
            write("menu " + quote(str(menu->title())) + " at (" + std::to_string(at.x()) + "," +
                  std::to_string(at.y()) + "): " + items_text(items));
            if (fPhase == Phase::Done)
                fail("a menu popped up after the last action: " + quote(str(menu->title())));
        }
    }

    // Writes the changes between two looks at one window. When widgets were added, removed,
    // replaced or regrouped, line-by-line comparison would pair the wrong ones, so the whole tree
    // is written instead and the rest is skipped.
    void diff(const SeenWindow& before, const SeenWindow& after)
    {
        std::string window = quote(after.title);
        if (before.title != after.title)
            write("title " + quote(before.title) + " " + window);
        if (before.frame != after.frame)
            write("frame " + window + " " + rect_text(after.frame));
        bool sameShape = before.widgets.size() == after.widgets.size();
        // Widgets are the same when pointer and depth agree at each position. A widget rebuilt
        // with equal content therefore usually counts as a new shape.
        for (size_t i = 0; sameShape && i < after.widgets.size(); i++)
            sameShape = before.widgets[i].widget == after.widgets[i].widget &&
                        before.widgets[i].depth == after.widgets[i].depth;
        if (!sameShape) {
            write("tree " + window);
            for (const Seen& widget : after.widgets)
                write(line_of(widget));
            return;
        }
        bool moved = false;
        for (size_t i = 0; i < after.widgets.size(); i++) {
            const Seen& a = before.widgets[i];
            const Seen& b = after.widgets[i];
            // Named by its present state: a button renamed from Start to Stop gives a label line
            // that holds "Stop" twice, as its name and as its new label.
            std::string name = window + " " + name_of(after, i);
            moved = moved || a.frame != b.frame;
            if (b.kind == "menufield") {
                if (a.items != b.items)
                    write("items " + name + ": " + items_text(b.items));
                // The position is counted from 1, so the first item gives #1 and no current item
                // (-1) gives #0.
                if (a.marked != b.marked || a.text != b.text)
                    write("mark " + name + " " + quote(b.text) + " #" +
                          std::to_string(b.marked + 1));
            } else if (a.text != b.text) {
                write((b.kind == "textfield" ? "text " : "string ") + name + " " + quote(b.text));
            }
            if (a.label != b.label && b.kind != "menufield")
                write("label " + name + " " + quote(b.label));
            // Only the gain is written: when the default moves from one button to another, the new
            // one gets a line and the old one none. Focus works alike.
            if (a.is_default != b.is_default && b.is_default)
                write("default " + name);
            if (a.focus != b.focus && b.focus)
                write("focus " + name);
            if (a.enabled != b.enabled)
                write((b.enabled ? "enabled " : "disabled ") + name);
        }
        // One moved widget writes the whole layout once, after the single changes, rather than a
        // line for each frame.
        if (moved) {
            write("layout " + window);
            for (const Seen& widget : after.widgets)
                write(line_of(widget));
        }
    }

    // The n-th widget of a kind, or the first whose label matches.
    QWidget* find_widget(QWidget* window, const std::string& kind, const Target& target)
    {
        // Read afresh, because the pointer returned is used at once and must belong to a widget
        // that still exists.
        SeenWindow seen = read_window(window);
        int n = 0;
        for (const Seen& widget : seen.widgets) {
            if (widget.kind != kind)
                continue;
            // Counts widgets of this kind only, from 1, before the comparison. With several equal
            // labels the first in tree order wins.
            n++;
            if (target.by_index() ? n == target.index : widget.label == target.label)
                return widget.widget;
        }
        return nullptr;
    }

    std::string list_of(QWidget* window, const std::string& kind)
    {
        std::string out;
        // Lists labels for a message about a missing target, so that the writer of a script sees
        // what could have been named.
        for (const Seen& widget : read_window(window).widgets) {
            if (widget.kind == kind)
                out += (out.empty() ? "" : ", ") + quote(widget.label);
        }
        return out.empty() ? "none" : out;
    }

    std::string blocked_text(const std::string& window)
    {
        // The likeliest cause is named first: an alert, then the modal window Qt knows of, then
        // just the fact. The window's name arrives already quoted.
        if (!alerts().empty())
            return "wait: the window " + window + " takes no input while an alert is open";
        QWindow* modal = QGuiApplication::modalWindow();
        std::string by = modal != nullptr ? "the window " + quote(str(modal->title())) + " is open"
                                          : "another window is modal";
        return "wait: the window " + window + " takes no input while " + by;
    }

    // "" when done, "wait: ..." while the target is not ready, or what went wrong.
    std::string try_action(const Action& action)
    {
        // The echo is written only when an action succeeds, so one that is retried for many ticks
        // still appears once.
        std::string echo = "> " + trimmed(action.source);
        std::string window = quote(action.title);
        switch (action.verb) {
        case Verb::Alert: {
            std::vector<QWidget*> open = alerts();
            if (open.empty())
                return "wait: no alert is open";
            // The alert noticed first is answered first when several are open.
            QWidget* alert = open.front();
            std::vector<QPushButton*> buttons = buttons_of(alert);
            QPushButton* chosen = nullptr;
            for (size_t i = 0; i < buttons.size() && chosen == nullptr; i++) {
                if (action.first.by_index() ? static_cast<int>(i) + 1 == action.first.index
                                            : plain(buttons[i]->text()) == action.first.label)
                    chosen = buttons[i];
            }
            // No "wait: " here: the alert is already up with its buttons, so trying again would
            // not help and the script fails at once.
            if (chosen == nullptr)
                return "the alert " + quote(alert_text(alert)) + " has no button " +
                       action.first.describe();
            // Read before the click, which may close the alert and destroy the button.
            std::string label = plain(chosen->text());
            if (!click(chosen))
                return "wait: the alert takes no input";
            write(echo);
            write("answer " + quote(label));
            return "";
        }
        case Verb::Menu:
        case Verb::Dismiss: {
            QMenu* menu = open_menu();
            if (menu == nullptr)
                return "wait: no pop-up menu is open";
            // Needs no target: Escape goes to the menu found open.
            if (action.verb == Verb::Dismiss) {
                key(menu, Qt::Key_Escape);
                write(echo);
                write("dismissed");
                return "";
            }
            QList<QAction*> actions = menu->actions();
            QAction* chosen = nullptr;
            for (int i = 0; i < actions.size() && chosen == nullptr; i++) {
                QAction* a = actions[i];
                // Separators count in the numbering but match no label: in Cut, separator, Paste,
                // the last is #3 or "Paste", and #2 leads to the failure below.
                bool match = action.first.by_index()
                                 ? i + 1 == action.first.index
                                 : !a->isSeparator() && plain(a->text()) == action.first.label;
                if (match)
                    chosen = a;
            }
            if (chosen == nullptr || chosen->isSeparator() || !chosen->isEnabled())
                return "the menu " + quote(str(menu->title())) + " has no item " +
                       action.first.describe() + " that can be chosen";
            // Taken before the menu is told to act, since choosing closes it and its actions may
            // go with it.
            std::string label = plain(chosen->text());
            QRect place = menu->actionGeometry(chosen);
            // An item scrolled out of view has a place outside the menu's own area, where a click
            // would miss it.
            if (menu->rect().contains(place)) {
                click(menu, place.center());
            } else {
                // Out of sight in a long menu: the keyboard reaches it.
                menu->setActiveAction(chosen);
                key(menu, Qt::Key_Return);
            }
            write(echo);
            write("chose " + quote(label));
            return "";
        }
        // This verb and the next change nothing. They hold the script back until a window has come
        // or gone, up to the timeout.
        case Verb::Window:
            if (find_window(action.title) == nullptr)
                return "wait: no window " + window + " is on screen";
            write(echo);
            return "";
        case Verb::Gone:
            if (find_window(action.title) != nullptr)
                return "wait: the window " + window + " is still on screen";
            write(echo);
            return "";
        // The remaining verbs aim at a window and share the checks that follow: it is on screen
        // and neither a pop-up nor an alert is in the way.
        default:
            break;
        }

        QWidget* target = find_window(action.title);
        if (target == nullptr)
            return "wait: no window " + window + " is on screen";
        if (QApplication::activePopupWidget() != nullptr)
            return "wait: the window " + window + " takes no input while a pop-up menu is open";
        if (!alerts().empty())
            return blocked_text(window);
        // The looper's number, which input::send takes in place of a pointer to the window.
        int32 id = target->property("kitWindow").toInt();
        switch (action.verb) {
        case Verb::Type: {
            QWidget* field = find_widget(target, "textfield", action.first);
            auto* edit = field ? field->findChild<QLineEdit*>() : nullptr;
            if (edit == nullptr)
                return "wait: the window " + window + " has no text field " +
                       action.first.describe() + " (it has " + list_of(target, "textfield") + ")";
            // Clicks only when the field lacks the focus, as a user would. A click that is not
            // delivered means that the window is blocked.
            if (target->focusWidget() != edit && !click(edit))
                return blocked_text(window);
            // Selects the old text, so that the first character typed replaces it.
            if (!key(target, Qt::Key_A, Qt::ControlModifier))
                return blocked_text(window);
            QString text = QString::fromStdString(action.text);
            // With nothing to type the selection would just stay, so Backspace removes it; an
            // already empty field needs no key.
            if (text.isEmpty() && !edit->text().isEmpty())
                key(target, Qt::Key_Backspace);
            for (QChar c : text) {
                // Qt's codes for letters are those of the capitals, so 'a' (0x61) is sent as code
                // 0x41 with the text "a". Other characters go without a known code; the field
                // takes its text from the last argument.
                int code = c.unicode() < 128 && c.isLetterOrNumber()
                               ? static_cast<int>(c.toUpper().unicode())
                               : static_cast<int>(Qt::Key_unknown);
                key(target, code, Qt::NoModifier, QString(c));
            }
            write(echo);
            return "";
        }
        case Verb::Press: {
            auto* button = qobject_cast<QPushButton*>(find_widget(target, "button", action.first));
            // A disabled button is waited for like a missing one, since the program may still
            // enable it.
            if (button == nullptr || !button->isEnabled())
                return "wait: the window " + window + " has no enabled button " +
                       action.first.describe() + " (it has " + list_of(target, "button") + ")";
            if (!click(button))
                return blocked_text(window);
            write(echo);
            return "";
        }
        case Verb::Enter:
            if (!key(target, Qt::Key_Return))
                return blocked_text(window);
            write(echo);
            return "";
        case Verb::Choose: {
            QWidget* field = find_widget(target, "menufield", action.first);
            auto* popup = field ? field->findChild<QComboBox*>() : nullptr;
            if (popup == nullptr)
                return "wait: the window " + window + " has no pop-up field " +
                       action.first.describe() + " (it has " + list_of(target, "menufield") + ")";
            // -1 means no match yet and -2 a match that cannot be chosen. Both keep the loop
            // going, so an enabled item further down with the same label can still be found.
            int index = -1;
            for (int i = 0; i < popup->count() && index < 0; i++) {
                bool separator = popup->itemData(i, Qt::AccessibleDescriptionRole).toString() ==
                                 QLatin1String("separator");
                bool match = action.second.by_index()
                                 ? i + 1 == action.second.index
                                 : !separator && str(popup->itemText(i)) == action.second.label;
                if (match)
                    index = separator || !(popup->model()->flags(popup->model()->index(i, 0)) &
                                           Qt::ItemIsEnabled)
                                ? -2
                                : i;
            }
            auto* caption = field->findChild<QLabel*>();
            if (index < 0)
                return "wait: the pop-up field " + quote(caption ? str(caption->text()) : "") +
                       " has no item " + action.second.describe() + " that can be chosen";
            if (!click(popup))
                return blocked_text(window);
            // The list of an open pop-up field lives in a window of its own, so the key below must
            // go there and not to the target.
            QAbstractItemView* list = popup->view();
            QWidget* box = list->window();
            if (!box->isVisible())
                return "the pop-up field did not open its list";
            // Only highlights the item; Return then makes the choice. Setting the field's index
            // directly would not emit the signal that a user's choice does.
            list->setCurrentIndex(popup->model()->index(index, 0));
            key(box, Qt::Key_Return);
            write(echo);
            return "";
        }
        case Verb::Close: {
            Delivery delivery(target, QEvent::Close);
            target->windowHandle()->close();
            // Delivery means that the window was asked, not that it closed: it may refuse, and a
            // script that depends on the outcome has to wait for the window to be gone.
            if (!delivery.seen())
                return blocked_text(window);
            write(echo);
            return "";
        }
        case Verb::Send:
            // Nothing on the widget side is involved, so there is no delivery to check and the
            // action succeeds at once.
            write(echo);
            input::send(id, action.code);
            return "";
        case Verb::Move:
            // As the window manager does when the user drags the window.
            fExpected = QRect(QPoint(static_cast<int>(action.x), static_cast<int>(action.y)),
                              target->size());
            // Makes Settling wait until the window has really arrived at fExpected, as a window
            // system may place it later.
            fExpectedWindow = target;
            write(echo);
            target->windowHandle()->setPosition(fExpected.topLeft());
            return "";
        case Verb::Resize: {
            // The script's size is right minus left, Qt's is a number of pixels, one more: 300 by
            // 200 becomes 301 by 201, and a window at left 10 then reports 310 as its right.
            QSize size(static_cast<int>(std::lround(action.x)) + 1,
                       static_cast<int>(std::lround(action.y)) + 1);
            // The limits are applied in advance because the window keeps within them. Expecting
            // the raw size would leave Settling waiting for a frame that never comes, until its
            // deadline.
            fExpected =
                QRect(target->geometry().topLeft(),
                      size.expandedTo(target->minimumSize()).boundedTo(target->maximumSize()));
            fExpectedWindow = target;
            write(echo);
            target->windowHandle()->resize(size);
            return "";
        }
        default:
            return "this action is not known to the desktop player";
        }
    }

    // Names the first thing that needs a user: an alert, a menu, then any window. "" means that
    // nothing is on screen to hold the program up.
    std::string waiting_for_user()
    {
        std::vector<QWidget*> open = alerts();
        if (!open.empty())
            return "an alert is open: " + quote(alert_text(open.front()));
        if (QMenu* menu = open_menu())
            return "the pop-up menu " + quote(str(menu->title())) + " is open";
        std::vector<QWidget*> shown = windows();
        if (!shown.empty())
            return "the window " + quote(str(shown.front()->windowTitle())) + " is on screen";
        return "";
    }

    void tick()
    {
        if (fBusy)
            return; // a nested loop inside an action
        // Set for the whole tick. Nothing is written by a tick that fires inside an action, so
        // what such an action causes on screen follows its echo.
        fBusy = true;
        // Must come before the action: it registers new alerts, which alerts() relies on.
        observe();
        Clock::time_point now = Clock::now();
        switch (fPhase) {
        case Phase::Acting: {
            // The index is in range: a script without actions is refused at the start, and
            // Settling returns to Acting only while one is left.
            const Action& action = fActions[current()];
            std::string result = try_action(action);
            std::string where = action.line > 0 ? "line " + std::to_string(action.line) + ": " : "";
            if (result.empty()) {
                {
                    // Held in its own block, so that it is released before anything that locks
                    // again.
                    std::lock_guard lock(fMutex);
                    fNext++; // done, though what it causes may still be under way
                }
                fPhase = Phase::Settling;
                fQuietTicks = 0;
                // A new span for settling; the time the action itself waited does not count
                // against it.
                fDeadline = now + fTimeout;
            } else if (result.rfind("wait: ", 0) != 0) {
                // A result without the prefix is final, whatever time is left.
                fail(where + trimmed(action.source) + ": " + result);
            } else if (now > fDeadline) {
                // The 6 drops "wait: ". The time is in whole seconds, so a timeout of 1500 ms
                // reads as 1 s.
                fail(where + trimmed(action.source) + ": " + result.substr(6) + " (waited " +
                     std::to_string(fTimeout.count() / 1000) + " s)");
            }
            break;
        }
        case Phase::Settling: {
            // The guarded pointer is null when the window was destroyed meanwhile, which counts as
            // placed; otherwise the wait would have no end but the deadline.
            bool placed = fExpectedWindow == nullptr || fExpectedWindow->geometry() == fExpected;
            // One busy tick starts the count again: quiet, busy, quiet, quiet gives 1, 0, 1, 2,
            // and the fourth tick ends the wait.
            fQuietTicks = quiet() && placed ? fQuietTicks + 1 : 0;
            // Running out of time is no failure here. The script moves on, and the next action has
            // a full timeout of its own.
            if (fQuietTicks >= 2 || now > fDeadline) {
                // Done while the phase is still Settling, so an alert caused by the last action is
                // written without failing at once; the Done phase then gives the program its time
                // to end.
                observe();
                fExpectedWindow = nullptr;
                fDeadline = now + fTimeout;
                fPhase = current() < fActions.size() ? Phase::Acting : Phase::Done;
                // Starts the clock for Done, where it runs as long as something waits for the
                // user.
                fIdleSince = now;
            }
            break;
        }
        case Phase::Done: {
            // After the last action nobody answers: a program that waits for the user hangs.
            std::string waiting = waiting_for_user();
            // Any moment with nothing on screen restarts the clock, so only an unbroken wait
            // longer than the timeout fails.
            if (waiting.empty())
                fIdleSince = now;
            else if (now - fIdleSince > fTimeout)
                fail("the script has ended, but the program still waits for the user: " + waiting);
            break;
        }
        }
        fBusy = false;
    }

    PlayerHost* fHost;
    std::vector<Action> fActions;
    FILE* fTranscript;
    std::chrono::milliseconds fTimeout;
    QTimer fTimer;
    Phase fPhase = Phase::Acting;
    // For the current action in Acting, for its effects in Settling; Done uses fIdleSince instead.
    Clock::time_point fDeadline;
    Clock::time_point fIdleSince;
    int fQuietTicks = 0;
    bool fBusy = false;
    QRect fExpected;
    QPointer<QWidget> fExpectedWindow;

    // The last look, keyed by address. A key may belong to a destroyed window and is only
    // compared.
    std::map<QWidget*, SeenWindow> fSeen;
    std::map<QWidget*, bool> fAlertsSeen;
    std::vector<QPointer<QWidget>> fAlertOrder;
    // Becomes null when the menu is destroyed, so a new menu at the same address is still
    // reported.
    QPointer<QMenu> fMenuSeen;

    std::mutex fMutex; // fNext, also read at exit
    size_t fNext = 0;
};

// Global because an exit handler takes no argument. The player is never deleted, so the handler
// can use it at any point of the shutdown.
DesktopPlayer* gPlayer = nullptr;

} // namespace

} // namespace kit::qt

// Starts the player from the environment: the script, where the transcript goes and the timeout.
// Exported under its plain C name so that it can be looked up by name. On failure it returns null
// with the reason in *error, and no player or exit handler has been set up.
extern "C" __attribute__((visibility("default"))) kit::qt::Player*
kit_desktop_player_start(kit::qt::PlayerHost* host, std::string* error)
{
    using namespace kit;
    const char* path = getenv("UI_DESKTOP_SCRIPT");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::string("cannot read ") + path + ": " + strerror(errno);
        return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::vector<script::Action> actions;
    std::string problem;
    if (!script::parse_script(text.str(), &actions, &problem)) {
        *error = std::string(path) + ": " + problem;
        return nullptr;
    }
    // The default when UI_TRANSCRIPT is unset or empty.
    FILE* transcript = stderr;
    if (const char* out = getenv("UI_TRANSCRIPT"); out != nullptr && *out != '\0') {
        // Opened for appending, so several processes run one after another can share a transcript.
        transcript = fopen(out, "a");
        if (transcript == nullptr) {
            *error = std::string("UI_TRANSCRIPT: cannot write ") + out + ": " + strerror(errno);
            return nullptr;
        }
    }
    std::chrono::milliseconds timeout(20000);
    if (const char* value = getenv("UI_TIMEOUT"); value != nullptr && *value != '\0') {
        char* rest = nullptr;
        double seconds = strtod(value, &rest);
        // The whole value must be a number: "5s" leaves a rest, and "0" fails the comparison.
        // Written as a negation, the test also refuses NaN, for which every comparison is false.
        if (*rest != '\0' || !(seconds > 0)) {
            *error = std::string("UI_TIMEOUT: ") + value + " is not a number of seconds";
            return nullptr;
        }
        // Fractions count down to a millisecond: 1.5 gives 1500.
        timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    // The first tick takes the first action without asking whether there is one.
    if (actions.empty()) {
        *error = std::string(path) + " holds no action";
        return nullptr;
    }
    kit::qt::gPlayer = new kit::qt::DesktopPlayer(host, std::move(actions), transcript, timeout);
    // Registered only once gPlayer is set, as the handler uses it without a check.
    atexit([] { kit::qt::gPlayer->finish_check(); });
    return kit::qt::gPlayer;
}
