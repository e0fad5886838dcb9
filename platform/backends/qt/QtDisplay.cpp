#include "QtDisplay.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFontMetricsF>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStyle>

#include <OS.h>
#include <image.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <optional>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "ColorMap.h"
#include "LoopState.h"
#include "QtDialogs.h"
#include "QtWindow.h"
#include "RequestQueue.h"
#include "Resources.h"

namespace kit::qt {

namespace {

std::string env(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

// The module's own folder, where its companions lie.
std::string own_folder()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&env), &info) == 0 || info.dli_fname == nullptr)
        return "";
    std::string self = info.dli_fname;
    size_t slash = self.rfind('/');
    return slash == std::string::npos ? "" : self.substr(0, slash + 1);
}

// A local X display is a socket named by its number (in the file system, or in the abstract
// namespace); a remote one is left to Qt. Cheaper than a whole X connection.
bool x11_reachable(const std::string& display)
{
    size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = display.substr(0, colon);
    if (!host.empty() && host != "unix")
        return true;
    std::string number = display.substr(colon + 1, display.find('.', colon) - colon - 1);
    std::string path = "/tmp/.X11-unix/X" + number;
    for (bool abstract : {false, true}) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return true;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        size_t offset = abstract ? 1 : 0;
        memcpy(address.sun_path + offset, path.data(),
               std::min(path.size(), sizeof(address.sun_path) - 1 - offset));
        socklen_t length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                                   std::min(path.size(), sizeof(address.sun_path) - 1 - offset));
        bool reached = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
        ::close(fd);
        if (reached)
            return true;
    }
    return false;
}

// Qt ends the process when its platform cannot start; that is found out first, so that the
// program gets a reason instead.
bool platform_usable(std::string* error)
{
    std::string platform = env("QT_QPA_PLATFORM");
    std::string x11 = env("DISPLAY");
    if (platform.empty() && x11.empty()) {
        std::string plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() +
                             "/platforms/libqwayland-generic.so";
        if (!env("WAYLAND_DISPLAY").empty() && access(plugin.c_str(), R_OK) == 0)
            return true;
        *error = "no display to show windows on (DISPLAY is not set; QT_QPA_PLATFORM=offscreen "
                 "works without one)";
        return false;
    }
    if (!platform.empty() && platform.rfind("xcb", 0) != 0)
        return true;
    if (!x11_reachable(x11)) {
        *error = "cannot connect to the X display \"" + x11 + "\"";
        return false;
    }
    return true;
}

// Qt's own chatter is not the program's output: only its warnings about real trouble pass.
QtMessageHandler gQtHandler = nullptr;

void filter_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg ||
        message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")) ||
        message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (gQtHandler != nullptr)
        gQtHandler(type, context, message);
}

int gArgc = 1;
char gProgram[64] = "kits";
char gPlatformOption[] = "-platform";
char gXcb[] = "xcb";
char* gArgv[] = {gProgram, nullptr, nullptr, nullptr};

// On a Wayland session a menu without a parent window cannot be a pop-up: the compositor
// shows it as a window of its own, with a frame, no keyboard grab and no dismissal by a click
// beside it, and it places every window itself. Through XWayland, when the session has it,
// menus are real pop-ups and windows go where the kits put them. The platform is chosen on
// Qt's own command line, not in the environment, so the programs that commands start choose
// theirs as usual.
void prefer_xwayland()
{
    if (env("QT_QPA_PLATFORM").empty() && !env("WAYLAND_DISPLAY").empty() &&
        !env("DISPLAY").empty() && x11_reachable(env("DISPLAY"))) {
        gArgv[1] = gPlatformOption;
        gArgv[2] = gXcb;
        gArgc = 3;
    }
}

// An icon resource (one colour-map index per pixel, square) as a picture.
QImage icon_image(const std::vector<uint8>& pixels, int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; y++) {
        for (int x = 0; x < side; x++) {
            map_color c = color_for_index(pixels[static_cast<size_t>(y * side + x)]);
            image.setPixel(x, y, qRgba(c.red, c.green, c.blue, c.alpha));
        }
    }
    return image;
}

// Windows carry the icon and the desktop entry of the image they belong to: the program's own
// image, or in a host (which has none) the first add-on image that has them. The desktop entry
// is named after the signature ("application/x-vnd.Ovelsted-Kestrune" is
// Ovelsted-Kestrune.desktop), which is also the application's id on Wayland.
void take_identity()
{
    int32 cookie = 0;
    image_info info;
    while (_get_next_image_info(0, &cookie, &info, sizeof(info)) == B_OK) {
        if (info.type != B_APP_IMAGE && info.type != B_ADD_ON_IMAGE)
            continue;
        std::vector<Resource> resources;
        if (read_image_resources(info.name, &resources) != B_OK)
            continue;
        QIcon icon;
        for (auto [type, side] : {std::pair<type_code, int>{'MICN', 16}, {'ICON', 32}}) {
            const Resource* found = find_resource(resources, type, 101);
            if (found != nullptr && found->data.size() == static_cast<size_t>(side * side)) {
                QImage image = icon_image(found->data, side);
                icon.addPixmap(QPixmap::fromImage(image));
                icon.addPixmap(QPixmap::fromImage(image.scaled(side * 2, side * 2)));
            }
        }
        const Resource* signature = find_resource(resources, "BEOS:APP_SIG");
        if (icon.isNull() || signature == nullptr)
            continue;
        QApplication::setWindowIcon(icon);
        std::string text(signature->data.begin(), signature->data.end());
        text = text.substr(0, text.find('\0'));
        const std::string vendor = "application/x-vnd.";
        if (text.compare(0, vendor.size(), vendor) == 0)
            QGuiApplication::setDesktopFileName(QString::fromStdString(text.substr(vendor.size())));
        return;
    }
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
        if (type != "xcb_generic_event_t")
            return false;
        if (uint32_t window = destroyed(message))
            fDisplay.native_window_destroyed(window);
        return false;
    }

private:
    // The window an event reports destroyed, or 0. The event comes from Qt's thread that reads
    // the X connection, through a queue of Qt's that the thread checker cannot see: these two
    // reads of it are left out of its view.
    __attribute__((no_sanitize("thread"))) static uint32_t destroyed(const void* message)
    {
        struct DestroyNotify {
            uint8_t response_type;
            uint8_t pad0;
            uint16_t sequence;
            uint32_t event;
            uint32_t window;
        };
        constexpr uint8_t kDestroyNotify = 17;
        const auto* event = static_cast<const DestroyNotify*>(message);
        return (event->response_type & 0x7f) == kDestroyNotify ? event->window : 0;
    }

    QtDisplay& fDisplay;
};

struct QtDisplay::Waiter {
    thread_id thread = -1;
    bool done = false;
    int32 index = -1;
    float value = 0;
    QEventLoop* loop = nullptr; // when the caller is the Qt thread itself
};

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

float QtMetrics::measure_here(const std::string& text) const
{
    if (QCoreApplication::instance() == nullptr)
        return Metrics::text_width(text);
    QFontMetricsF metrics(QApplication::font());
    return std::ceil(static_cast<float>(metrics.horizontalAdvance(QString::fromStdString(text))));
}

QtDisplay* QtDisplay::open(std::string* error)
{
    if (!platform_usable(error))
        return nullptr;
    snprintf(gProgram, sizeof(gProgram), "%s", program_invocation_short_name);
    prefer_xwayland();
    gQtHandler = qInstallMessageHandler(filter_messages);
    return new QtDisplay;
}

QtDisplay::QtDisplay() : fMetrics(*this), fQtThread(find_thread(nullptr))
{
    fApplication = std::make_unique<QApplication>(gArgc, gArgv);
    QApplication::setQuitOnLastWindowClosed(false);
    take_identity();

    fNativeEvents = std::make_unique<NativeEvents>(*this);
    fApplication->installNativeEventFilter(fNativeEvents.get());

    fWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    fNotifier = std::make_unique<QSocketNotifier>(fWakeFd, QSocketNotifier::Read);
    QObject::connect(fNotifier.get(), &QSocketNotifier::activated, fApplication.get(),
                     [this] { drain(); });
    QObject::connect(fApplication.get(), &QApplication::focusChanged, fApplication.get(),
                     [](QWidget*, QWidget* now) {
                         if (auto* window = now ? dynamic_cast<KitWindow*>(now->window()) : nullptr)
                             window->focus_moved(now);
                     });
    if (!env("UI_DESKTOP_SCRIPT").empty())
        start_player();
}

QtDisplay::~QtDisplay()
{
    if (fWakeFd >= 0)
        ::close(fWakeFd);
}

void QtDisplay::start_player()
{
    std::string path = own_folder() + "libkits_qt_player.so";
    std::string error;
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
    Waiter waiter;
    {
        std::lock_guard lock(self->fMutex);
        if (self->fClosed)
            return fMetrics;
        self->fWaiting.push_back(&waiter);
        self->fQueue.push_back({Request::Style, -1, {}, {}, {}, {}, &waiter});
    }
    self->wake();
    std::unique_lock lock(self->fMutex);
    self->fAnswered.wait(lock, [&] { return waiter.done; });
    std::erase(self->fWaiting, &waiter);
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
    fMeasured.store(true, std::memory_order_release);
}

bool QtDisplay::on_qt_thread() const { return find_thread(nullptr) == fQtThread; }

void QtDisplay::native_window_destroyed(unsigned long native)
{
    for (const auto& [id, window] : fWindows) {
        if (window->internalWinId() != native)
            continue;
        // Gone from the screen without the kit's word: for the kit, the user closed it.
        window->close_box();
        return;
    }
}

int QtDisplay::pending() const
{
    std::lock_guard lock(fMutex);
    return static_cast<int>(fQueue.size()) + (fPumpWanted && !fDispatching ? 1 : 0);
}

void QtDisplay::wake()
{
    uint64_t one = 1;
    (void)!write(fWakeFd, &one, sizeof(one));
}

void QtDisplay::wake_application(void* self)
{
    auto* display = static_cast<QtDisplay*>(self);
    {
        std::lock_guard lock(display->fMutex);
        display->fPumpWanted = true;
    }
    display->wake();
}

void QtDisplay::push(Request request)
{
    {
        std::lock_guard lock(fMutex);
        if (fClosed)
            return;
        enqueue(fQueue, std::move(request));
    }
    wake();
}

void QtDisplay::window_shown(const WindowSnapshot& window)
{
    push({Request::Shown, window.id, window, {}, {}, {}, nullptr});
}

void QtDisplay::window_changed(const WindowSnapshot& window)
{
    push({Request::Changed, window.id, window, {}, {}, {}, nullptr});
}

void QtDisplay::window_closed(int32 window)
{
    push({Request::Closed, window, {}, {}, {}, {}, nullptr});
}

void QtDisplay::beep() { push({Request::Beep, -1, {}, {}, {}, {}, nullptr}); }

int32 QtDisplay::run_alert(const AlertRequest& alert)
{
    UserWait waiting;
    if (!on_qt_thread())
        return ask({Request::Alert, -1, {}, alert, {}, {}, nullptr});
    Waiter waiter;
    waiter.thread = find_thread(nullptr);
    new AlertBox(alert, [this, &waiter](int32 index) { answer(&waiter, index); });
    displayed();
    return wait_here(waiter);
}

int32 QtDisplay::run_menu(const MenuRequest& menu)
{
    UserWait waiting;
    if (!on_qt_thread())
        return ask({Request::Menu, -1, {}, {}, menu, {}, nullptr});
    Waiter waiter;
    waiter.thread = find_thread(nullptr);
    new PopUpMenu(menu, [this, &waiter](int32 index) { answer(&waiter, index); });
    displayed();
    return wait_here(waiter);
}

float QtDisplay::measure(const std::string& text)
{
    Waiter waiter;
    waiter.thread = -1;
    {
        std::unique_lock lock(fMutex);
        if (fClosed)
            return fMetrics.Metrics::text_width(text);
        fWaiting.push_back(&waiter);
        fQueue.push_back({Request::Measure, -1, {}, {}, {}, text, &waiter});
    }
    wake();
    std::unique_lock lock(fMutex);
    fAnswered.wait(lock, [&] { return waiter.done; });
    std::erase(fWaiting, &waiter);
    return waiter.index < 0 ? fMetrics.Metrics::text_width(text) : waiter.value;
}

int32 QtDisplay::ask(Request request)
{
    Waiter waiter;
    waiter.thread = find_thread(nullptr);
    request.waiter = &waiter;
    {
        std::lock_guard lock(fMutex);
        if (fClosed)
            return -1;
        fWaiting.push_back(&waiter);
        fQueue.push_back(std::move(request));
    }
    wake();
    std::unique_lock lock(fMutex);
    fAnswered.wait(lock, [&] { return waiter.done; });
    std::erase(fWaiting, &waiter);
    return waiter.index;
}

int32 QtDisplay::wait_here(Waiter& waiter)
{
    {
        std::lock_guard lock(fMutex);
        if (fClosed)
            return -1;
        fWaiting.push_back(&waiter);
    }
    QEventLoop loop;
    waiter.loop = &loop;
    while (true) {
        {
            std::lock_guard lock(fMutex);
            if (waiter.done || fClosed)
                break;
        }
        loop.exec();
    }
    std::lock_guard lock(fMutex);
    std::erase(fWaiting, &waiter);
    return waiter.done ? waiter.index : -1;
}

void QtDisplay::answer(Waiter* waiter, int32 index, float value)
{
    QEventLoop* loop = nullptr;
    {
        std::lock_guard lock(fMutex);
        waiter->index = index;
        waiter->value = value;
        waiter->done = true;
        loop = waiter->loop;
        // Busy again from now on, before it wakes: a scripted user waits for what follows.
        if (waiter->thread >= 0)
            user_answered(waiter->thread);
        fAnswered.notify_all();
    }
    if (loop != nullptr)
        loop->quit();
}

void QtDisplay::drain()
{
    uint64_t count = 0;
    (void)!read(fWakeFd, &count, sizeof(count));
    // One request at a time: a nested loop (an alert of the application's thread) may drain
    // in between, and the order stays the order of the calls.
    while (true) {
        std::optional<Request> request;
        bool pump = false;
        {
            std::lock_guard lock(fMutex);
            if (!fQueue.empty()) {
                request = std::move(fQueue.front());
                fQueue.pop_front();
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
            if (request->kind != Request::Measure && request->kind != Request::Style)
                displayed();
        }
    }
}

void QtDisplay::pump_application()
{
    {
        std::lock_guard lock(fMutex);
        fDispatching = true;
    }
    bool alive = fHost->pump();
    {
        std::lock_guard lock(fMutex);
        fDispatching = false;
    }
    if (!alive && fAlive) {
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
        auto* window = new KitWindow(metrics(), request.picture);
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
        new AlertBox(request.alert, [this, waiter](int32 index) { answer(waiter, index); });
        break;
    }
    case Request::Menu: {
        Waiter* waiter = request.waiter;
        new PopUpMenu(request.menu, [this, waiter](int32 index) { answer(waiter, index); });
        break;
    }
    case Request::Beep:
        QApplication::beep();
        if (fPlayer != nullptr)
            fPlayer->beeped();
        break;
    case Request::Measure:
        answer(request.waiter, 0, fMetrics.measure_here(request.text));
        break;
    case Request::Style:
        measure_style();
        answer(request.waiter, 0);
        break;
    }
}

void QtDisplay::run_main_loop(MainLoopHost& host)
{
    fHost = &host;
    host.set_wakeup(&QtDisplay::wake_application, this);
    {
        std::lock_guard lock(fMutex);
        fPumpWanted = true;
    }
    drain();
    if (fAlive)
        QApplication::exec();
    host.set_wakeup(nullptr, nullptr);
    fHost = nullptr;
    shut_down();
}

void QtDisplay::shut_down()
{
    if (fPlayer != nullptr)
        fPlayer->stop();
    {
        std::lock_guard lock(fMutex);
        fClosed = true;
        fQueue.clear();
        // Whoever still waits for the user gets no answer.
        for (Waiter* waiter : fWaiting) {
            waiter->done = true;
            waiter->index = -1;
        }
        fAnswered.notify_all();
    }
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

extern "C" __attribute__((visibility("default"))) kit::Display* kit_desktop_open(std::string* error)
{
    return kit::qt::QtDisplay::open(error);
}
