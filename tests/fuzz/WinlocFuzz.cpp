// Feeds arbitrary bytes to the window position reader as the contents of a window position
// file, the way a window reads it when it is built. The window must end up either where it was
// or exactly at the point that the file's message holds under "winloc".
#include <Message.h>
#include <Window.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "window_position.h"

namespace {

const BRect kInitial(100, 100, 400, 101);

// The settings folder of the runs, removed when the fuzzer ends (it ends the process with
// exit): a run leaves the machine as it found it.
struct Setup {
    Setup()
    {
        const char* tmp = getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/winloc-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            abort();
        settings = pattern;
        setenv("XDG_CONFIG_HOME", settings.c_str(), 1);
        file = settings + "/Ovelsted-Fuzz";
        // Never shown: no thread, no display; a plain object to move.
        window = new BWindow(kInitial, "fuzz", B_TITLED_WINDOW, 0);
    }
    ~Setup() { std::filesystem::remove_all(settings); }
    std::string settings;
    std::string file;
    BWindow* window;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    FILE* out = fopen(setup.file.c_str(), "wb");
    if (out == nullptr || fwrite(data, 1, size, out) != size || fclose(out) != 0)
        abort();
    setup.window->MoveTo(kInitial.LeftTop());
    read_winloc(setup.window, "Ovelsted-Fuzz");

    BMessage expected;
    expected.Unflatten(reinterpret_cast<const char*>(data), size);
    BPoint point;
    BPoint where = setup.window->Frame().LeftTop();
    // A window takes any position it can hold exactly; others leave it where it was.
    bool usable = expected.FindPoint("winloc", &point) == B_OK &&
                  std::fabs(point.x) <= 16777216.0f && std::fabs(point.y) <= 16777216.0f;
    if (usable) {
        if (where != point)
            abort();
    } else if (where != kInitial.LeftTop()) {
        abort();
    }
    // The size survives the move to the pixel (fractional positions round a little).
    if (!(std::fabs(setup.window->Frame().Width() - kInitial.Width()) < 1.0f))
        abort();
    return 0;
}
