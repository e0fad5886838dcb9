/*
 * Carries out a scripted user's steps as clicks and key presses on live Qt widgets, and reads
 * those widgets back into pictures of windows, alerts and menus. Work crosses threads through the
 * ThreadStage queue: post() raises an eventfd, take_jobs() empties the queue on the Qt thread and
 * reposts the jobs as events, and event() runs them. The acting methods find their targets in the
 * maps that observe() fills, so they depend on an earlier observe(). move() and resize() also note
 * the geometry they expect, which holds back quiet() until the window has it or settled() drops
 * it.
 */
#include "QtStage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSocketNotifier>
#include <QWidget>
#include <QWindow>

#include <cmath>
#include <sys/eventfd.h>
#include <unistd.h>

#include "Input.h"
#include "LoopState.h"
#include "Synthesis.h"
#include "WidgetReader.h"
#include "WidgetTags.h"

namespace kit::qt {

using script::quote;

namespace {

// A job for the Qt thread, posted as an event. A job at idle is posted with low priority, so
// that it runs once the events already posted, and those they post in turn, are handled.
class JobEvent : public QEvent {
public:
    explicit JobEvent(std::function<void()> work) : QEvent(type()), fWork(std::move(work)) {}
    static QEvent::Type type()
    {
        // The static registers one event number on first use and keeps it for the process, so the
        // number given to a JobEvent is the one event() compares against.
        static const int registered = QEvent::registerEventType();
        return static_cast<QEvent::Type>(registered);
    }
    void run() { fWork(); }

private:
    std::function<void()> fWork;
};

} // namespace

QtStage::QtStage(PlayerHost* host, const PlayOptions& options)
    : ThreadStage(options, TranscriptStyle::Widgets), fHost(host)
{
    // Jobs come from the player's thread through the stage's queue, and a descriptor wakes the
    // Qt thread for them: every hand-over between the threads is one a checker can see.
    fWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    // A socket notifier works in the event loop of the thread that creates it, so the stage must
    // be constructed on the Qt thread for take_jobs() to run there.
    fNotifier = std::make_unique<QSocketNotifier>(fWakeFd, QSocketNotifier::Read);
    QObject::connect(fNotifier.get(), &QSocketNotifier::activated, this, [this] { take_jobs(); });
}

QtStage::~QtStage() = default;

bool QtStage::event(QEvent* event)
{
    // Anything that is not a job goes to QObject, which handles its own events; the cast below is
    // valid only after this check.
    if (event->type() != JobEvent::type())
        return QObject::event(event);
    static_cast<JobEvent*>(event)->run();
    return true;
}

void QtStage::post()
{
    // An eventfd adds the eight-byte value to a counter, so three posts before the Qt thread wakes
    // leave 3 and cause one wake-up. The write can be refused only when the counter is nearly
    // full, and then the descriptor is readable anyway.
    uint64_t one = 1;
    (void)!::write(fWakeFd, &one, sizeof(one));
}

void QtStage::take_jobs()
{
    // Reading resets the counter and must come before the queue is taken. A job posted after the
    // read raises the counter again; with the order reversed, its wake-up could be swallowed and
    // the job left waiting.
    uint64_t count = 0;
    (void)!::read(fWakeFd, &count, sizeof(count));
    for (Job& job : ThreadStage::take_jobs()) {
        // A job at idle goes behind the events already posted, and those they post in turn.
        QCoreApplication::postEvent(this, new JobEvent(std::move(job.work)),
                                    job.at_idle ? Qt::LowEventPriority : Qt::NormalEventPriority);
    }
}

bool QtStage::placed() const
{
    // True when no move or resize is outstanding. The geometry compared is the window's without
    // its frame, the same area that move() and resize() set.
    return fExpectedWindow == nullptr || fExpectedWindow->geometry() == fExpected;
}

// Once Qt has handled what it was given, and a window that was moved or resized stands where it
// was to go, the program has settled.
bool QtStage::quiet() { return fHost->pending() == 0 && placed(); }

void QtStage::settled() { fExpectedWindow = nullptr; }

// Looking, on the Qt thread.

void QtStage::observe()
{
    std::map<int32, WindowPicture> now;
    // The widget maps are rebuilt on each look, so a view or window that has gone is no longer
    // found by widget() or window_widget().
    fWidgets.clear();
    fWindows.clear();
    for (QWidget* window : kit_windows()) {
        int32 id = window->property(kWindowTag).toInt();
        WindowPicture picture = read_window(window, &fWidgets, seen().window(id));
        fWindows[picture.id] = window;
        now.emplace(picture.id, std::move(picture));
    }
    see_windows(std::move(now));

    // Alerts that were hidden or destroyed are closed first. erase() already returns the next
    // entry, so only the other branch advances the iterator.
    for (auto it = fAlerts.begin(); it != fAlerts.end();) {
        if (it->second == nullptr || !it->second->isVisible()) {
            seen().close_alert(it->first);
            it = fAlerts.erase(it);
        } else {
            ++it;
        }
    }
    for (QWidget* box : alert_boxes()) {
        bool known = false;
        // A box is reported once, however often it is looked at. The guarded pointer turns null
        // when its box is destroyed, so a new box at the same address is not taken for the old
        // one.
        for (const QPointer<QWidget>& alert : fAlertsSeen)
            known = known || alert == box;
        if (known)
            continue;
        fAlertsSeen.emplace_back(box);
        fAlerts[see_alert(read_alert(box))] = box;
    }

    QMenu* menu = open_menu();
    if (menu != nullptr && menu != fMenuSeen) {
        fMenuSeen = menu;
        see_menu(read_menu(menu));
    } else if (menu == nullptr && seen().menu() != nullptr) {
        seen().close_menu();
    }
}

QWidget* QtStage::widget(uint64 serial) const
{
    auto found = fWidgets.find(serial);
    return found == fWidgets.end() ? nullptr : found->second.data();
}

QWidget* QtStage::window_widget(int32 id) const
{
    auto found = fWindows.find(id);
    return found == fWindows.end() ? nullptr : found->second.data();
}

std::string QtStage::unready(const WindowPicture& window) const
{
    // An empty answer means the window can be acted on; otherwise the text is the reason to wait.
    // The window must be found here, because callers then use window_widget() without a null
    // check.
    if (closed())
        return "the program is ending";
    if (window_widget(window.id) == nullptr)
        return "no window " + quote(window.title) + " is on screen";
    // A pop-up of Qt's own (a pop-up field's list) takes every click while it is open.
    if (QApplication::activePopupWidget() != nullptr)
        return "the window " + quote(window.title) + " takes no input while a pop-up menu is open";
    return "";
}

Result QtStage::blocked(const WindowPicture& window) const
{
    // Called after an input was refused, to explain why: the reason known from the screen model if
    // it has one, else a modal window.
    std::string why = seen().blocked(window.id);
    if (why.empty())
        why = "another window is modal";
    return Result::wait("the window " + quote(window.title) + " takes no input while " + why);
}

// Acting, on the Qt thread.

Result QtStage::answer_alert(const Screen::Alert& alert, int32 button)
{
    if (closed())
        return Result::wait("the program is ending");
    auto found = fAlerts.find(alert.id);
    QWidget* box = found == fAlerts.end() ? nullptr : found->second.data();
    if (box == nullptr)
        return Result::wait("no alert is open");
    std::vector<QPushButton*> buttons = alert_buttons(box);
    // Buttons count from 0 here and from 1 in the message: with two buttons, index 2 fails as
    // "#3".
    if (button < 0 || static_cast<size_t>(button) >= buttons.size())
        return Result::fail("the alert has no button #" + std::to_string(button + 1));
    if (!click(buttons[static_cast<size_t>(button)]))
        return Result::wait("the alert takes no input");
    return Result::done();
}

Result QtStage::choose_item(const Screen::Menu&, int32 item)
{
    if (closed())
        return Result::wait("the program is ending");
    QMenu* menu = fMenuSeen.data();
    if (menu == nullptr || !menu->isVisible())
        return Result::wait("no pop-up menu is open");
    // A negative item means leaving the menu without a choice.
    if (item < 0) {
        key(menu, Qt::Key_Escape);
        return Result::done();
    }
    QList<QAction*> actions = menu->actions();
    if (item >= actions.size())
        return Result::fail("the menu has no item #" + std::to_string(item + 1));
    QAction* chosen = actions[item];
    QRect place = menu->actionGeometry(chosen);
    // The click is used only if the item's whole rectangle lies inside the menu; a partly visible
    // item goes by keyboard too.
    if (menu->rect().contains(place)) {
        click(menu, place.center());
    } else {
        // Out of sight in a long menu: the keyboard reaches it.
        menu->setActiveAction(chosen);
        key(menu, Qt::Key_Return);
    }
    return Result::done();
}

Result QtStage::press(const WindowPicture& window, const ViewPicture& view)
{
    if (std::string why = unready(window); !why.empty())
        return Result::wait(why);
    // The cast gives null both for a serial with no widget and for a widget that is not a push
    // button, and either case waits.
    auto* button = qobject_cast<QPushButton*>(widget(view.serial));
    if (button == nullptr || !button->isEnabled())
        return Result::wait("the button " + quote(view.label) + " is not shown yet");
    if (!click(button))
        return blocked(window);
    return Result::done();
}

Result QtStage::type(const WindowPicture& window, const ViewPicture& view, const std::string& text)
{
    if (std::string why = unready(window); !why.empty())
        return Result::wait(why);
    QWidget* target = window_widget(window.id);
    QWidget* field = widget(view.serial);
    auto* edit = field != nullptr ? field->findChild<QLineEdit*>() : nullptr;
    if (edit == nullptr)
        return Result::wait("the text field is not shown yet");
    if (edit->isReadOnly())
        return Result::wait("the text field shows only the start of its text, which is longer "
                            "than a field holds, and takes no typing");
    // Clicking is skipped when the field already has the window's focus. The keys below are sent
    // to the window, so the focus must be in the field first.
    if (target->focusWidget() != edit && !click(edit))
        return blocked(window);
    // Selecting everything makes the first typed character replace the old text. Empty new text
    // has no such character, so Backspace deletes the selection instead.
    if (!key(target, Qt::Key_A, Qt::ControlModifier))
        return blocked(window);
    QString typed = QString::fromStdString(text);
    if (typed.isEmpty() && !edit->text().isEmpty())
        key(target, Qt::Key_Backspace);
    for (QChar c : typed) {
        // Qt's codes for ASCII letters and digits equal the upper-case character: 'a' gives 65,
        // Key_A. Others, such as '-', go as Key_unknown, with the character carried in the event's
        // text.
        int code = c.unicode() < 128 && c.isLetterOrNumber()
                       ? static_cast<int>(c.toUpper().unicode())
                       : static_cast<int>(Qt::Key_unknown);
        key(target, code, Qt::NoModifier, QString(c));
    }
    return Result::done();
}

Result QtStage::enter(const WindowPicture& window)
{
    if (std::string why = unready(window); !why.empty())
        return Result::wait(why);
    if (!key(window_widget(window.id), Qt::Key_Return))
        return blocked(window);
    return Result::done();
}

Result QtStage::choose(const WindowPicture& window, const ViewPicture& view, int32 item)
{
    if (std::string why = unready(window); !why.empty())
        return Result::wait(why);
    QWidget* field = widget(view.serial);
    auto* popup = field != nullptr ? field->findChild<QComboBox*>() : nullptr;
    if (popup == nullptr || item >= popup->count())
        return Result::wait("the pop-up field " + quote(view.label) + " is not shown yet");
    if (!click(popup))
        return blocked(window);
    QAbstractItemView* list = popup->view();
    // The open list sits in a pop-up window of its own, so its visibility shows whether the click
    // worked, and Return goes there rather than to the kit window.
    QWidget* box = list->window();
    if (!box->isVisible())
        return Result::fail("the pop-up field did not open its list");
    // This only marks the row as current; the Return that follows makes the choice, as it would
    // for a user.
    list->setCurrentIndex(popup->model()->index(item, 0));
    key(box, Qt::Key_Return);
    return Result::done();
}

Result QtStage::close(const WindowPicture& window)
{
    if (std::string why = unready(window); !why.empty())
        return Result::wait(why);
    if (!close_window(window_widget(window.id)))
        return blocked(window);
    return Result::done();
}

Result QtStage::send(const WindowPicture& window, uint32 what)
{
    // As another program would: straight to the window, past whatever is on screen.
    input::send(window.id, what);
    return Result::done();
}

Result QtStage::move(const WindowPicture& window, BPoint leftTop)
{
    if (std::string why = unready(window); !why.empty())
        return Result::wait(why);
    // As the window manager does when the user drags the window.
    QWidget* target = window_widget(window.id);
    // Fractions are cut off, so 100.7 becomes 100. The expected place is noted before the request,
    // and the size is expected to stay as it is.
    fExpected =
        QRect(QPoint(static_cast<int>(leftTop.x), static_cast<int>(leftTop.y)), target->size());
    fExpectedWindow = target;
    target->windowHandle()->setPosition(fExpected.topLeft());
    return Result::done();
}

Result QtStage::resize(const WindowPicture& window, float width, float height)
{
    if (std::string why = unready(window); !why.empty())
        return Result::wait(why);
    QWidget* target = window_widget(window.id);
    // A kit width is one less than its number of pixels: 299 asks for 300.
    QSize size(static_cast<int>(std::lround(width)) + 1, static_cast<int>(std::lround(height)) + 1);
    // The expected size is held to the widget's limits, since the window will not go past them:
    // asking for 100 pixels with a minimum of 200 expects 200. Expecting the bare request would
    // keep placed() false.
    fExpected = QRect(target->geometry().topLeft(),
                      size.expandedTo(target->minimumSize()).boundedTo(target->maximumSize()));
    fExpectedWindow = target;
    target->windowHandle()->resize(size);
    return Result::done();
}

} // namespace kit::qt
