#include "QtStart.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>

#include <OS.h>
#include <image.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#include "ColorMap.h"
#include "Resources.h"

namespace kit::qt {

namespace {

std::string env(const char* name)
{
    const char* value = getenv(name);
    return value != nullptr ? value : "";
}

// Whether the local socket at path takes a connection; true when that cannot be told here,
// which leaves it to Qt.
bool socket_answers(const std::string& path)
{
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return true;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return true;
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path, path.data(), path.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    bool reached = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    ::close(fd);
    return reached;
}

// Whether the X server at `display` takes this client: a connection with the X protocol's own
// setup, which a server that is not there, or that refuses the client (no cookie for it in
// XAUTHORITY), fails. Qt would end the process then. It costs a fraction of a millisecond.
bool x11_reachable(const std::string& display)
{
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    return reached;
}

// A Wayland display is a socket too: WAYLAND_DISPLAY itself when it is a path, else that name
// in XDG_RUNTIME_DIR, where the Wayland library looks for it. Qt would end the process when
// there is no compositor behind it.
bool wayland_reachable(const std::string& display)
{
    if (display.front() == '/')
        return socket_answers(display);
    std::string runtime = env("XDG_RUNTIME_DIR");
    return !runtime.empty() && socket_answers(runtime + "/" + display);
}

bool wayland_plugin_there()
{
    std::string plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString() +
                         "/platforms/libqwayland-generic.so";
    return access(plugin.c_str(), R_OK) == 0;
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

// Qt's command line: the program's name, then what prepare_start adds. The texts live as long
// as the process.
int gArgc = 0;
std::vector<std::string> gArguments;
std::vector<char*> gArgv;

// The image whose windows these are: the program's own, or in a host (which has none) the first
// add-on image with an icon and a signature.
struct Identity {
    std::string name; // its file's name
    bool program = false;
    std::vector<Resource> resources;
};
Identity gIdentity;

void find_identity()
{
    int32 cookie = 0;
    image_info info;
    while (_get_next_image_info(0, &cookie, &info, sizeof(info)) == B_OK) {
        if (info.type != B_APP_IMAGE && info.type != B_ADD_ON_IMAGE)
            continue;
        std::vector<Resource> resources;
        if (read_image_resources(info.name, &resources) != B_OK ||
            find_resource(resources, "BEOS:APP_SIG") == nullptr ||
            (find_resource(resources, 'MICN', 101) == nullptr &&
             find_resource(resources, 'ICON', 101) == nullptr))
            continue;
        const char* slash = strrchr(info.name, '/');
        gIdentity.name = slash != nullptr ? slash + 1 : info.name;
        gIdentity.program = info.type == B_APP_IMAGE;
        gIdentity.resources = std::move(resources);
        return;
    }
}

// The options a program was started with (Kestrune -style Fusion -reverse), which are Qt's:
// Qt takes those it knows and leaves the rest. A host's arguments are paths of a selection,
// never options for Qt.
std::vector<std::string> program_options()
{
    std::vector<std::string> options;
    FILE* file = fopen("/proc/self/cmdline", "re");
    if (file == nullptr)
        return options;
    std::string argument;
    bool first = true;
    for (int c = fgetc(file); c != EOF; c = fgetc(file)) {
        if (c != '\0') {
            argument += static_cast<char>(c);
            continue;
        }
        if (!first)
            options.push_back(argument);
        first = false;
        argument.clear();
    }
    fclose(file);
    return options;
}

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
        gArguments.emplace_back("-platform");
        gArguments.emplace_back("xcb");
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

} // namespace

kit::Result platform_usable()
{
    std::string platform = env("QT_QPA_PLATFORM");
    std::string x11 = env("DISPLAY");
    std::string wayland = env("WAYLAND_DISPLAY");
    bool xcbOnly = platform.rfind("xcb", 0) == 0;
    bool waylandOnly = platform.rfind("wayland", 0) == 0;
    if (waylandOnly && wayland.empty())
        wayland = "wayland-0"; // the Wayland library's own default
    // Another platform (offscreen, a framebuffer) is Qt's own business.
    if (!platform.empty() && !xcbOnly && !waylandOnly)
        return kit::Result::done();
    if (!waylandOnly && !x11.empty() && x11_reachable(x11))
        return kit::Result::done();
    bool waylandWanted = !xcbOnly && !wayland.empty() && wayland_plugin_there();
    if (waylandWanted && wayland_reachable(wayland))
        return kit::Result::done();
    std::string x11Error = "the X display \"" + x11 + "\"";
    std::string waylandError = "the Wayland display \"" + wayland + "\"";
    if (!x11.empty() && !waylandOnly && waylandWanted)
        return kit::Result::fail("cannot connect to " + x11Error + " nor to " + waylandError);
    if (!x11.empty() && !waylandOnly)
        return kit::Result::fail("cannot connect to " + x11Error);
    if (waylandWanted)
        return kit::Result::fail("cannot connect to " + waylandError);
    return kit::Result::fail("no display to show windows on (DISPLAY is not set; "
                             "QT_QPA_PLATFORM=offscreen works without one)");
}

void prepare_start(int** argc, char*** argv)
{
    find_identity();
    // Qt names the windows' class (WM_CLASS) after its program: the image's name, so that a
    // task bar files the add-on's menu and editor under the program's desktop entry, not under
    // the host's.
    gArguments.push_back(!gIdentity.name.empty() ? gIdentity.name
                                                 : std::string(program_invocation_short_name));
    prefer_xwayland();
    if (gIdentity.program) {
        for (std::string& option : program_options())
            gArguments.push_back(std::move(option));
    }
    for (std::string& argument : gArguments)
        gArgv.push_back(argument.data());
    gArgc = static_cast<int>(gArgv.size());
    gArgv.push_back(nullptr);
    gQtHandler = qInstallMessageHandler(filter_messages);
    *argc = &gArgc;
    *argv = gArgv.data();
}

void take_identity()
{
    if (gIdentity.name.empty())
        return;
    QCoreApplication::setApplicationName(QString::fromStdString(gIdentity.name));
    const std::vector<Resource>& resources = gIdentity.resources;
    QIcon icon;
    for (auto [type, side] : {std::pair<type_code, int>{'MICN', 16}, {'ICON', 32}}) {
        const Resource* found = find_resource(resources, type, 101);
        if (found != nullptr && found->data.size() == static_cast<size_t>(side * side)) {
            QImage image = icon_image(found->data, side);
            icon.addPixmap(QPixmap::fromImage(image));
            icon.addPixmap(QPixmap::fromImage(image.scaled(side * 2, side * 2)));
        }
    }
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    const Resource* signature = find_resource(resources, "BEOS:APP_SIG");
    std::string text(signature->data.begin(), signature->data.end());
    text = text.substr(0, text.find('\0'));
    const std::string vendor = "application/x-vnd.";
    if (text.compare(0, vendor.size(), vendor) == 0)
        QGuiApplication::setDesktopFileName(QString::fromStdString(text.substr(vendor.size())));
}

} // namespace kit::qt
