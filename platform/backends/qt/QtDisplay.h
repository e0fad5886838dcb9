// The desktop display on Qt Widgets. Qt lives on one thread (the application's); the kits call
// in from any thread. Calls are queued under one mutex and the Qt thread is woken through an
// event descriptor, so no Qt object is ever touched off its thread and every hand-over is one
// a thread checker can see. Blocking calls (alerts, menus, text measures) wait on a condition
// of that queue; on the Qt thread itself they run a nested event loop instead.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Display.h"
#include "PlayerLink.h"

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
    float measure_here(const std::string& text) const; // on the Qt thread

private:
    QtDisplay& fDisplay;
    mutable std::mutex fMutex;
    mutable std::unordered_map<std::string, float> fWidths;
};

class QtDisplay final : public Display, public PlayerHost {
public:
    // Made on the thread that is to run Qt; null and a reason when Qt cannot start.
    static QtDisplay* open(std::string* error);
    ~QtDisplay() override;

    const char* name() const override { return "desktop"; }
    void window_shown(const WindowSnapshot& window) override;
    void window_changed(const WindowSnapshot& window) override;
    void window_closed(int32 window) override;
    int32 run_alert(const AlertRequest& alert) override;
    int32 run_menu(const MenuRequest& menu) override;
    void beep() override;
    const Metrics& metrics() const override;
    bool wants_main_loop() const override { return true; }
    void run_main_loop(MainLoopHost& host) override;

    int pending() const override;
    bool on_qt_thread() const;
    // The native window with that id was destroyed by another program (on the Qt thread).
    void native_window_destroyed(unsigned long native);
    // From another thread: the width of a text, measured on the Qt thread.
    float measure(const std::string& text);

private:
    struct Waiter; // a caller blocked until the Qt thread answers
    struct Request {
        enum Kind { Shown, Changed, Closed, Alert, Menu, Beep, Measure, Style } kind;
        int32 window = -1;
        WindowSnapshot picture;
        AlertRequest alert;
        MenuRequest menu;
        std::string text;
        Waiter* waiter = nullptr;
    };

    QtDisplay(int& argc, char** argv); // Qt's command line, which must outlive it
    void start_player();
    void push(Request request);
    void wake();
    void drain();
    void handle(Request& request);
    void displayed(); // tells the player, if any
    void pump_application();
    void answer(Waiter* waiter, int32 index, float value = 0);
    int32 wait_here(Waiter& waiter);
    // From a thread other than Qt's: queues the request and waits for the Qt thread's answer
    // (index -1 when Qt has closed). thread is the caller's when the answer is the user's.
    Waiter await(Request request, thread_id thread);
    int32 ask(Request request); // an alert or a menu: the user's answer
    void shut_down();
    static void wake_application(void* self);

    void measure_style(); // on the Qt thread

    QtMetrics fMetrics;
    std::atomic<bool> fMeasured{false};
    std::unique_ptr<QApplication> fApplication;
    std::unique_ptr<QSocketNotifier> fNotifier;
    int fWakeFd = -1;
    thread_id fQtThread = -1;
    std::map<int32, KitWindow*> fWindows;
    std::unique_ptr<class NativeEvents> fNativeEvents;

    mutable std::mutex fMutex;
    std::condition_variable fAnswered;
    std::deque<Request> fQueue;
    bool fPumpWanted = false;
    bool fClosed = false;
    std::vector<Waiter*> fWaiting;

    // Qt thread only.
    MainLoopHost* fHost = nullptr;
    bool fDispatching = false;
    bool fAlive = true;
    PlayerEvents* fPlayer = nullptr;
};

} // namespace kit::qt
