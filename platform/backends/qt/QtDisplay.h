// The desktop display on Qt Widgets. Qt lives on one thread (the application's); the kits call
// in from any thread, and their calls reach it as a threaded display's requests
// (ThreadedDisplay.h), so no Qt object is ever touched off its thread and every hand-over is one
// a thread checker can see. Blocking calls (alerts, menus, text measures) wait for the Qt
// thread's answer; on the Qt thread itself they run a nested event loop instead.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "PlayerLink.h"
#include "ThreadedDisplay.h"

class QApplication;
class QSocketNotifier;
class QWidget;

namespace kit::qt {

class KitWindow;

// Text measures from the toolkit's own font and style.
class QtMetrics : public Metrics {
public:
    explicit QtMetrics(class QtDisplay& display) : fDisplay(display) {}
    float text_width(const std::string& text) const override;
    float title_width(const std::string& title) const override;
    float measure_here(const std::string& text) const; // on the Qt thread

    float title_scale = 1; // of a title's width in the title bar's bold face
    float title_room = 0;  // beside the title in a title bar

private:
    QtDisplay& fDisplay;
    mutable std::mutex fMutex;
    mutable std::unordered_map<std::string, float> fWidths;
};

class QtDisplay final : public ThreadedDisplay, public PlayerHost {
public:
    // Made on the thread that is to run Qt; null and a reason when Qt cannot start. It takes
    // requests from other threads at once, and Qt itself starts with begin, on that thread.
    static QtDisplay* open(std::string* error);
    // Starts Qt: the application, the icon and name its windows carry, the wake-up of the loop.
    void begin();
    ~QtDisplay() override;

    const char* name() const override { return "desktop"; }
    int32 run_alert(const AlertRequest& alert) override;
    int32 run_menu(const MenuRequest& menu) override;
    const Metrics& metrics() const override;
    bool wants_main_loop() const override { return true; }
    void run_main_loop(MainLoopHost& host) override;

    int pending() const override;
    bool on_qt_thread() const;
    KitWindow* window_of(int32 id) const; // on the Qt thread; null when it is not on screen
    // The native window with that id was destroyed by another program (on the Qt thread).
    void native_window_destroyed(unsigned long native);
    // From another thread: the width of a text, measured on the Qt thread.
    float measure(const std::string& text);

private:
    // The Qt thread's own requests: a text's width, the style's measures.
    enum Kind { Measure = Request::Own, Style };

    QtDisplay(int& argc, char** argv); // Qt's command line, which must outlive it
    int& fArgc;
    char** fArgv;
    void start_player();
    void drain();
    void handle(Request& request);
    void displayed(); // tells the player, if any
    void pump_application();
    // The answer to a waiter, which ends the nested loop it may run on the Qt thread.
    void give_answer(Waiter* waiter, int32 index, float value = 0);
    int32 wait_here(Waiter& waiter);
    void shut_down();
    static void wake_application(void* self);

    void measure_style(); // on the Qt thread

    QtMetrics fMetrics;
    std::atomic<bool> fMeasured{false};
    std::unique_ptr<QApplication> fApplication;
    std::unique_ptr<QSocketNotifier> fNotifier;
    thread_id fQtThread = -1;
    std::map<int32, KitWindow*> fWindows;
    std::unique_ptr<class NativeEvents> fNativeEvents;
    std::thread fFontsRead; // fontconfig's start, from open until the end of begin

    // Under the display's lock.
    bool fPumpWanted = false;

    // Qt thread only.
    MainLoopHost* fHost = nullptr;
    bool fDispatching = false;
    bool fAlive = true;
    PlayerEvents* fPlayer = nullptr;
};

} // namespace kit::qt
