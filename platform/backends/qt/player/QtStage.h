// The desktop's side of the scripted user: the screen model is read back from the Qt widgets
// (WidgetReader), the user's input is synthesised on them (Synthesis), and the transcript is
// written when the player looks: before and after each action. The player runs on a thread of
// its own and does each look and each action on the Qt thread, as a job between Qt's events;
// the display tells it when it has changed what is on screen, so that it waits for that rather
// than for the clock.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Player.h"
#include "PlayerLink.h"

class QMenu;
class QSocketNotifier;
class QWidget;

namespace kit::qt {

class QtStage final : public QObject, public Stage, public PlayerEvents {
public:
    // On the Qt thread.
    QtStage(PlayerHost* host, Transcript& transcript);
    ~QtStage() override;
    void set_player(Player* player) { fPlayer = player; }

    // PlayerEvents, on the Qt thread.
    void displayed() override;
    void beeped() override;
    void stop() override;

    // Stage, on the player's thread.
    uint64 with_screen(const std::function<void(Screen&)>& look) override;
    void wait_for_change(uint64 seen, Clock::time_point deadline) override;
    void wake() override;
    void settle(Clock::time_point deadline) override;
    bool keeps_modality() const override { return true; }

    // Stage input, on the Qt thread (from within with_screen).
    Result answer_alert(const Screen::Alert& alert, int32 button) override;
    Result choose_item(const Screen::Menu& menu, int32 item) override;
    Result press(const WindowPicture& window, const ViewPicture& button) override;
    Result type(const WindowPicture& window, const ViewPicture& field,
                const std::string& text) override;
    Result enter(const WindowPicture& window) override;
    Result choose(const WindowPicture& window, const ViewPicture& field, int32 item) override;
    Result close(const WindowPicture& window) override;
    Result send(const WindowPicture& window, uint32 what) override;
    Result move(const WindowPicture& window, BPoint leftTop) override;
    Result resize(const WindowPicture& window, float width, float height) override;

protected:
    bool event(QEvent* event) override;

private:
    struct Job;

    struct Queued {
        std::function<void()> work;
        bool atIdle = false;
    };

    // Runs job on the Qt thread, now (between events) or once Qt has handled the events that
    // are posted; false when Qt has closed first.
    bool run(const std::function<void()>& job, bool atIdle = false);
    void take_jobs(); // on the Qt thread
    bool closed() const;
    uint64 changes() const;

    void observe(); // writes what changed since the last look
    void write(const std::string& line);
    // Why input to a window cannot be made now: empty when it can.
    std::string unready(const WindowPicture& window) const;
    Result blocked(const WindowPicture& window) const;
    QWidget* widget(uint64 serial) const;
    QWidget* window_widget(int32 id) const;
    bool placed() const;

    PlayerHost* fHost;
    Transcript& fTranscript;
    Player* fPlayer = nullptr;

    // The Qt thread's (and, once Qt has closed, the player's).
    Screen fScreen;
    std::map<uint64, QPointer<QWidget>> fWidgets; // by view serial, as last read
    std::map<int32, QPointer<QWidget>> fWindows;  // by window id
    std::map<uint64, QPointer<QWidget>> fAlerts;  // by the alert's id on the screen
    std::vector<QPointer<QWidget>> fAlertsSeen;
    QPointer<QMenu> fMenuSeen;
    QRect fExpected; // where a move or a resize is to take a window
    QPointer<QWidget> fExpectedWindow;
    bool fActing = false;
    std::vector<std::string> fHeld; // lines that came while an action was being made

    int fWakeFd = -1;
    std::unique_ptr<QSocketNotifier> fNotifier;

    // Shared with the player's thread.
    mutable std::mutex fMutex;
    std::deque<Queued> fJobs;
    std::condition_variable fChanged;
    uint64 fChanges = 0; // what the display did to the screen, counted
    bool fClosed = false;
    bool fWoken = false;
};

} // namespace kit::qt
