#include "QtDisplay.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSocketNotifier>
#include <QStyle>

#include <OS.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <optional>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#include "AppDisplay.h"
#include "LoopState.h"
#include "QtDialogs.h"
#include "QtStart.h"
#include "QtStyle.h"
#include "QtWindow.h"

namespace kit::qt {

namespace {

// The module's own folder, where its companions lie.
std::string own_folder()
{
    Dl_info info{};
    // The address of this very function tells dladdr which loaded file it lies in.
    if (dladdr(reinterpret_cast<void*>(&own_folder), &info) == 0 || info.dli_fname == nullptr)
        return "";
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    // The slash is kept, so a file name can be appended directly: "/opt/kits/a.so" gives
    // "/opt/kits/". Without a slash the result is empty, and dlopen then searches for the bare
    // name.
    return slash == std::string::npos ? "" : self.substr(0, slash + 1);
}

// Qt's plugins (its platform's, its input method's) belong to the thread Qt runs on and are
// destroyed only as the process exits. Where that thread ends first (in the add-on host, whose
// application loop has a thread of its own), Qt frees what it keeps of the thread while those
// plugins still refer to it, and their end writes into freed memory ("corrupted double-linked
// list" as the host exits). An object of that thread that is never destroyed keeps it as long
// as the process. The main thread's lasts that long anyway.
void keep_thread_for_plugins()
{
    if (syscall(SYS_gettid) == getpid())
        return;
    static QObject* const keeper = new QObject;
    (void)keeper;
}

} // namespace

// Watches the X server's events for a native window of ours that another program destroys
// (xdotool windowclose, a window manager's "destroy" or "kill"). The X protocol's DestroyNotify,
// as xcb delivers it.
class NativeEvents final : public QAbstractNativeEventFilter {
public:
    explicit NativeEvents(QtDisplay& display) : fDisplay(display) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        // Only this type promises that message points to an xcb event; the cast in destroyed()
        // relies on it.
        if (type != "xcb_generic_event_t")
            return false;
        if (uint32_t window = destroyed(message))
            fDisplay.native_window_destroyed(window);
        // False lets Qt handle the event too, so its own record of the window stays right.
        return false;
    }

private:
    // The window an event reports destroyed, or 0. The event comes from Qt's thread that reads
    // the X connection, through a queue of Qt's that the thread checker cannot see: these two
    // reads of it are left out of its view.
    __attribute__((no_sanitize("thread"))) static uint32_t destroyed(const void* message)
    {
        // The layout must match the event on the wire: the window's id sits 8 bytes in, after the
        // id of the window the event was reported to.
        struct DestroyNotify {
            uint8_t response_type;
            uint8_t pad0;
            uint16_t sequence;
            uint32_t event;
            uint32_t window;
        };
        constexpr uint8_t kDestroyNotify = 17;
        const auto* event = static_cast<const DestroyNotify*>(message);
        // The top bit marks an event sent by another client and is masked off: 145 & 127 is 17, so
        // such a notice counts as well.
        return (event->response_type & 0x7f) == kDestroyNotify ? event->window : 0;
    }

    QtDisplay& fDisplay;
};

// Widths are cached by text. The cache's lock is let go while measuring: the Qt thread takes the
// same lock when it lays out a window, so a caller holding it while waiting for that thread would
// deadlock. Two threads may thus measure one text twice; emplace keeps the first width.
float QtMetrics::text_width(const std::string& text) const
{
    {
        std::lock_guard lock(fMutex);
        if (auto found = fWidths.find(text); found != fWidths.end())
            return found->second;
    }
    float width = fDisplay.on_qt_thread() ? measure_here(text) : fDisplay.measure(text);
    std::lock_guard lock(fMutex);
    fWidths.emplace(text, width);
    return width;
}

float QtMetrics::title_width(const std::string& title) const
{
    return std::ceil(text_width(title) * title_scale) + title_room;
}

float QtMetrics::measure_here(const std::string& text) const
{
    // Without an application object there is no Qt font to ask, so the base class's measure is
    // used.
    if (QCoreApplication::instance() == nullptr)
        return Metrics::text_width(text);
    QFontMetricsF metrics(QApplication::font());
    // Rounded up so that a text is not clipped: 41.2 becomes 42.
    return std::ceil(static_cast<float>(metrics.horizontalAdvance(QString::fromStdString(text))));
}

QtDisplay* QtDisplay::open(std::string* error)
{
    if (Result usable = platform_usable(); usable.is_fail()) {
        *error = usable.reason();
        return nullptr;
    }
    int* argc = nullptr;
    char** argv = nullptr;
    prepare_start(&argc, &argv);
    auto* display = new QtDisplay(*argc, argv);
    // Fontconfig reads its configuration and font caches when Qt first needs a font, a good
    // part of Qt's start; begun here on a thread of its own, that reading goes on while Qt loads
    // its platform and connects to the display. Begin waits for it.
    display->fFontsRead = std::thread([] { FcInit(); });
    return display;
}

QtDisplay::QtDisplay(int& argc, char** argv)
    : fArgc(argc), fArgv(argv), fMetrics(*this), fQtThread(find_thread(nullptr))
{
}

void QtDisplay::begin()
{
    fApplication = std::make_unique<QApplication>(fArgc, fArgv);
    keep_thread_for_plugins();
    QApplication::setQuitOnLastWindowClosed(false);
    take_identity();
    install_style();
    install_accessibility();

    fNativeEvents = std::make_unique<NativeEvents>(*this);
    fApplication->installNativeEventFilter(fNativeEvents.get());

    fNotifier = std::make_unique<QSocketNotifier>(wake_fd(), QSocketNotifier::Read);
    QObject::connect(fNotifier.get(), &QSocketNotifier::activated, fApplication.get(),
                     [this] { drain(); });
    QObject::connect(fApplication.get(), &QApplication::focusChanged, fApplication.get(),
                     [](QWidget*, QWidget* now) {
                         if (auto* window = now ? dynamic_cast<KitWindow*>(now->window()) : nullptr)
                             window->focus_moved(now);
                     });
    if (const char* script = getenv("UI_DESKTOP_SCRIPT"); script != nullptr && *script != '\0')
        start_player();
    // Whatever Qt shows needs the fonts. A reading still under way when the process ends would
    // be cut off in the middle (and what it had allocated so far found leaked): it ends here.
    fFontsRead.join();
}

QtDisplay::~QtDisplay()
{
    if (fFontsRead.joinable())
        fFontsRead.join();
}

// A script was asked for, so failing to load or start its player ends the process with status 3
// instead of running on without the script.
void QtDisplay::start_player()
{
    std::string path = own_folder() + "libkits_qt_player.so";
    std::string error;
    // All symbols are bound now, so that a player that does not fit fails here with a message and
    // not in the middle of a script.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto start =
        module != nullptr
            ? reinterpret_cast<desktop_player_start_t>(dlsym(module, "kit_desktop_player_start"))
            : nullptr;
    if (start == nullptr) {
        const char* why = dlerror();
        error = "cannot load the desktop player: " + std::string(why ? why : path);
    } else {
        fPlayer = start(this, &error);
    }
    if (fPlayer == nullptr) {
        fprintf(stderr, "UI_DESKTOP_SCRIPT: %s\n", error.c_str());
        _exit(3);
    }
}

// The sizes the layout kit works with are those of this style and font. They are taken when
// a window is first laid out, not before: a pop-up menu alone does not need them.
const Metrics& QtDisplay::metrics() const
{
    auto* self = const_cast<QtDisplay*>(this);
    if (fMeasured.load(std::memory_order_acquire))
        return fMetrics;
    if (on_qt_thread()) {
        self->measure_style();
        return fMetrics;
    }
    self->await({Style, -1, {}, {}, {}, {}, nullptr});
    return fMetrics;
}

void QtDisplay::measure_style()
{
    if (fMeasured.load(std::memory_order_relaxed))
        return;
    QFontMetricsF font(QApplication::font());
    const QString sample = QStringLiteral("XXXXXXXXXXXX");
    float sampleWidth = static_cast<float>(font.horizontalAdvance(sample));
    QPushButton button(sample);
    QComboBox popup;
    popup.addItem(sample);
    QLineEdit edit;
    fMetrics.char_width = static_cast<float>(font.averageCharWidth());
    fMetrics.line_height = std::ceil(static_cast<float>(font.height()));
    fMetrics.button_height = static_cast<float>(button.sizeHint().height());
    fMetrics.button_padding = std::max(static_cast<float>(button.sizeHint().width()) - sampleWidth,
                                       static_cast<float>(popup.sizeHint().width()) - sampleWidth) +
                              2;
    fMetrics.field_height =
        static_cast<float>(std::max(edit.sizeHint().height(), popup.sizeHint().height()));
    fMetrics.field_min_text = std::max(120.0f, static_cast<float>(edit.sizeHint().width()));
    int spacing = QApplication::style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing);
    fMetrics.spacing = static_cast<float>(std::max(5, spacing));
    fMetrics.label_gap = 6;
    fMetrics.border = 6;
    if (QScreen* screen = QGuiApplication::primaryScreen())
        fMetrics.screen_width = static_cast<float>(screen->availableGeometry().width());
    // A window manager's title bar shows the title in a bold face, with the window's icon and
    // up to three buttons beside it, and margins.
    QFont bold = QApplication::font();
    bold.setBold(true);
    fMetrics.title_scale = static_cast<float>(QFontMetricsF(bold).horizontalAdvance(sample)) /
                           std::max(1.0f, sampleWidth);
    fMetrics.title_room = 9 * fMetrics.line_height;
    fMeasured.store(true, std::memory_order_release);
}

bool QtDisplay::on_qt_thread() const { return find_thread(nullptr) == fQtThread; }

KitWindow* QtDisplay::window_of(int32 id) const
{
    auto found = fWindows.find(id);
    return found != fWindows.end() ? found->second : nullptr;
}

void QtDisplay::native_window_destroyed(unsigned long native)
{
    for (const auto& [id, window] : fWindows) {
        // internalWinId() reads the id without making a native window, which winId() would do for
        // a widget that has none.
        if (window->internalWinId() != native)
            continue;
        // Gone from the screen without the kit's word: for the kit, the user closed it.
        window->close_box();
        return;
    }
}

int QtDisplay::pending() const
{
    Held lock(fMutex);
    return static_cast<int>(queued(lock)) + (fPumpWanted && !fDispatching ? 1 : 0);
}

void QtDisplay::wake_application(void* self)
{
    auto* display = static_cast<QtDisplay*>(self);
    {
        std::lock_guard lock(display->fMutex);
        // A flag and not a queued request: many wakeups before the next pump ask for one pump.
        display->fPumpWanted = true;
    }
    display->wake();
}

// From another thread, as on any threaded display; on the Qt thread itself, in a nested loop.
int32 QtDisplay::run_alert(const AlertRequest& alert)
{
    if (!on_qt_thread())
        return ThreadedDisplay::run_alert(alert);
    UserWait waiting;
    Waiter waiter;
    waiter.user = find_thread(nullptr);
    new AlertBox(alert, window_of(alert.window),
                 [this, &waiter](int32 index) { give_answer(&waiter, index); });
    displayed();
    return wait_here(waiter);
}

int32 QtDisplay::run_menu(const MenuRequest& menu)
{
    if (!on_qt_thread())
        return ThreadedDisplay::run_menu(menu);
    UserWait waiting;
    Waiter waiter;
    waiter.user = find_thread(nullptr);
    new PopUpMenu(menu, [this, &waiter](int32 index) { give_answer(&waiter, index); });
    displayed();
    return wait_here(waiter);
}

float QtDisplay::measure(const std::string& text)
{
    Waiter answered = await({Measure, -1, {}, {}, {}, text, nullptr});
    // Qt has gone: the measure every display knows.
    return answered.index < 0 ? fMetrics.Metrics::text_width(text) : answered.value;
}

int32 QtDisplay::wait_here(Waiter& waiter)
{
    if (!start_waiting(waiter))
        return -1;
    QEventLoop loop;
    waiter.nested = &loop;
    while (!answered(waiter))
        loop.exec();
    return stop_waiting(waiter);
}

void QtDisplay::give_answer(Waiter* waiter, int32 index, float value)
{
    if (auto* loop = static_cast<QEventLoop*>(answer(waiter, index, value)))
        loop->quit();
}

void QtDisplay::drain()
{
    clear_wake();
    // One request at a time: a nested loop (an alert of the application's thread) may drain
    // in between, and the order stays the order of the calls.
    while (true) {
        std::optional<Request> request;
        bool pump = false;
        {
            Held lock(fMutex);
            if (Request taken; next(&taken, lock)) {
                request = std::move(taken);
            } else if (fPumpWanted && !fDispatching && fHost != nullptr) {
                fPumpWanted = false;
                pump = true;
            } else {
                break;
            }
        }
        if (pump) {
            pump_application();
        } else {
            handle(*request);
            if (request->kind != Measure && request->kind != Style)
                displayed();
        }
    }
}

// Marks the dispatch so that a nested drain() still serves requests but does not pump the
// application a second time inside itself.
void QtDisplay::pump_application()
{
    {
        std::lock_guard lock(fMutex);
        fDispatching = true;
    }
    // Called without the lock, because the application calls back into this display and push()
    // takes it.
    bool alive = fHost->pump();
    {
        std::lock_guard lock(fMutex);
        fDispatching = false;
    }
    if (!alive && fAlive) {
        // Also tells run_main_loop() not to start a loop when the application ended during the
        // first drain(), where exit() has no loop to stop.
        fAlive = false;
        QCoreApplication::exit(0);
    }
}

void QtDisplay::displayed()
{
    if (fPlayer != nullptr)
        fPlayer->displayed();
}

void QtDisplay::handle(Request& request)
{
    switch (request.kind) {
    case Request::Shown: {
        auto found = fWindows.find(request.window);
        if (found != fWindows.end()) {
            found->second->apply(request.picture);
            break;
        }
        auto* window = new KitWindow(metrics(), request.picture, window_of(request.picture.owner));
        fWindows[request.window] = window;
        window->present();
        break;
    }
    case Request::Changed:
        if (auto found = fWindows.find(request.window); found != fWindows.end())
            found->second->apply(request.picture);
        break;
    case Request::Closed:
        if (auto found = fWindows.find(request.window); found != fWindows.end()) {
            KitWindow* window = found->second;
            fWindows.erase(found);
            window->hide();
            window->deleteLater();
        }
        break;
    case Request::Alert: {
        Waiter* waiter = request.waiter;
        new AlertBox(request.alert, window_of(request.alert.window),
                     [this, waiter](int32 index) { give_answer(waiter, index); });
        break;
    }
    case Request::Menu: {
        Waiter* waiter = request.waiter;
        new PopUpMenu(request.menu, [this, waiter](int32 index) { give_answer(waiter, index); });
        break;
    }
    case Request::Beep:
        QApplication::beep();
        if (fPlayer != nullptr)
            fPlayer->beeped();
        break;
    case Measure:
        give_answer(request.waiter, 0, fMetrics.measure_here(request.text));
        break;
    case Style:
        measure_style();
        give_answer(request.waiter, 0);
        break;
    }
}

void QtDisplay::run_main_loop(MainLoopHost& host)
{
    fHost = &host;
    host.set_wakeup(&QtDisplay::wake_application, this);
    {
        std::lock_guard lock(fMutex);
        // Makes the first drain() pump once even if no wakeup has come yet.
        fPumpWanted = true;
    }
    drain();
    if (fAlive)
        QApplication::exec();
    // Unhooked before the shutdown, so the host no longer calls into a display that is closing.
    host.set_wakeup(nullptr, nullptr);
    fHost = nullptr;
    shut_down();
}

void QtDisplay::shut_down()
{
    if (fPlayer != nullptr)
        fPlayer->stop();
    close();
    fWindows.clear();
    // Windows own their pop-ups: only those without a parent are deleted here.
    std::vector<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->parentWidget() == nullptr)
            windows.emplace_back(widget);
    }
    for (QPointer<QWidget>& widget : windows)
        delete widget.data();
    fNotifier.reset();
    fApplication.reset();
}

} // namespace kit::qt

// C linkage keeps the name unmangled, so the loader can find it by the plain string
// "kit_desktop_open".
extern "C" __attribute__((visibility("default"))) kit::Display* kit_desktop_open(std::string* error)
{
    return kit::qt::QtDisplay::open(error);
}

extern "C" __attribute__((visibility("default"))) void kit_desktop_begin(kit::Display* display)
{
    static_cast<kit::qt::QtDisplay*>(display)->begin();
}
