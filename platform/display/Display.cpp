// Choosing the display from the table of back ends, once, and what the kits below ask of it.
#include "Display.h"

#include <Beep.h>

#include <mutex>
#include <string>

#include "AppDisplay.h"
#include "Backends.h"
#include "Fallback.h"

namespace kit {

float Metrics::text_width(const std::string& text) const
{
    size_t codePoints = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character
        // counts once: "é" is C3 A9, C3 counts and A9 does not, giving 7 at the default
        // char_width.
        if ((c & 0xC0) != 0x80)
            codePoints++;
    }
    return static_cast<float>(codePoints) * char_width;
}

const Metrics& Display::metrics() const
{
    static const Metrics fixed;
    return fixed;
}

void Display::run_main_loop(MainLoopHost& host)
{
    while (host.pump_blocking()) {
    }
}

namespace {

struct Choice {
    std::mutex mutex;
    std::unique_ptr<Display> current;
    std::vector<std::unique_ptr<Display>> retired; // kept: threads may still hold a reference
};

Choice& choice()
{
    static Choice* instance = new Choice; // never destroyed: windows may outlive main
    return *instance;
}

std::unique_ptr<Display> choose_display()
{
    // Order decides: the first entry whose test passes wins, and later tests are not run.
    for (const Backend& backend : backends()) {
        if (backend.wanted())
            return backend.make();
    }
    return fallback::make_display();
}

} // namespace

Display& display()
{
    Choice& c = choice();
    // Held while the factory runs, so that threads racing on first use get one display; a factory
    // that called display() would deadlock.
    std::lock_guard lock(c.mutex);
    if (c.current == nullptr)
        c.current = choose_display();
    return *c.current;
}

void install_display(std::unique_ptr<Display> replacement)
{
    Choice& c = choice();
    std::lock_guard lock(c.mutex);
    if (c.current != nullptr)
        c.retired.push_back(std::move(c.current));
    // A null replacement makes the next display() choose from the table again.
    c.current = std::move(replacement);
}

namespace app_display {

void start_at_once()
{
    // Those that start at once lead the table: the first one that does not ends the search,
    // before it costs a look at the environment.
    for (const Backend& backend : backends()) {
        if (!backend.at_once)
            return;
        if (backend.wanted()) {
            display();
            return;
        }
    }
}

bool wants_main_loop() { return display().wants_main_loop(); }

void run_main_loop(MainLoopHost& host) { display().run_main_loop(host); }

bool nothing_could_be_shown() { return fallback::nothing_could_be_shown(); }

} // namespace app_display

} // namespace kit

// The support kit's beep, which is the display's.
status_t beep()
{
    kit::display().beep();
    return B_OK;
}
