// The desktop's side of the scripted user: the screen model is read back from the Qt widgets
// (WidgetReader), the user's input is synthesised on them (Synthesis). Each look and each
// action is a job on the Qt thread, between Qt's events (ThreadStage); the display tells the
// stage when it has changed what is on screen, so that the player waits for that rather than
// for the clock.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>

#include <map>
#include <memory>
#include <vector>

#include "PlayerLink.h"
#include "ThreadStage.h"

class QMenu;
class QSocketNotifier;
class QWidget;

namespace kit::qt {

class QtStage final : public QObject, public ThreadStage, public PlayerEvents {
public:
    // On the Qt thread.
    QtStage(PlayerHost* host, const PlayOptions& options);
    ~QtStage() override;

    // PlayerEvents, on the Qt thread.
    void displayed() override { ThreadStage::displayed(); }
    void beeped() override { ThreadStage::beeped(); }
    void stop() override { ThreadStage::stop(); }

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

    // ThreadStage
    void post() override;
    void observe() override; // reads the widgets
    bool quiet() override;
    void settled() override;

private:
    void take_jobs(); // on the Qt thread
    // Why input to a window cannot be made now: empty when it can.
    std::string unready(const WindowPicture& window) const;
    Result blocked(const WindowPicture& window) const;
    QWidget* widget(uint64 serial) const;
    QWidget* window_widget(int32 id) const;
    bool placed() const;

    PlayerHost* fHost;

    // The Qt thread's.
    std::map<uint64, QPointer<QWidget>> fWidgets; // by view serial, as last read
    std::map<int32, QPointer<QWidget>> fWindows;  // by window id
    std::map<uint64, QPointer<QWidget>> fAlerts;  // by the alert's id on the screen
    std::vector<QPointer<QWidget>> fAlertsSeen;
    QPointer<QMenu> fMenuSeen;
    QRect fExpected; // where a move or a resize is to take a window
    QPointer<QWidget> fExpectedWindow;

    int fWakeFd = -1;
    std::unique_ptr<QSocketNotifier> fNotifier;
};

} // namespace kit::qt
