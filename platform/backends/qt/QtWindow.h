// A window of the kits on the desktop: a top-level Qt widget that shows a window's picture
// and turns what the user does to it into kit::input calls. Every view of the picture is a Qt
// widget placed at the frame the layout kit gave it, so the kit stays the one that arranges.
// Owned by QtDisplay, which deletes it when the kit says the window is gone.
#pragma once

#include <QComboBox>
#include <QWidget>

#include <chrono>
#include <deque>
#include <map>
#include <string>

#include "Display.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kit::qt {

class QtDisplay;

// Values this side sent to the kit and has not yet seen come back. A picture of the kit may
// still show an older value (it was made before the kit got the newer one): such an echo must
// not undo what the user has just done.
template <typename T> class Echoes {
public:
    void sent(const T& value) { fSent.push_back({value, Clock::now()}); }
    bool empty()
    {
        expire();
        return fSent.empty();
    }
    // True when value is one this side sent (the kit has caught up to it); the older ones go.
    bool caught_up(const T& value)
    {
        expire();
        for (auto it = fSent.begin(); it != fSent.end(); ++it) {
            if (it->value == value) {
                fSent.erase(fSent.begin(), it + 1);
                return true;
            }
        }
        return false;
    }
    void clear() { fSent.clear(); }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry {
        T value;
        Clock::time_point when;
    };
    // A value the kit did not change (it held it already) never comes back.
    void expire()
    {
        auto limit = Clock::now() - std::chrono::seconds(2);
        while (!fSent.empty() && fSent.front().when < limit)
            fSent.pop_front();
    }
    std::deque<Entry> fSent;
};

// A pop-up field: the list offers the items with the marked one checked, and the field shows
// the text the kit gives it (the marked label, or the menu's name).
class PopUpField : public QComboBox {
public:
    explicit PopUpField(QWidget* parent);
    void set_shown(const QString& text);
    const QString& shown() const { return fShown; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fShown;
};

class KitWindow : public QWidget {
public:
    KitWindow(QtDisplay& display, const WindowSnapshot& picture);
    ~KitWindow() override;

    int32 id() const { return fPicture.id; }
    void apply(const WindowSnapshot& picture);
    // Brings the window on screen, with the keyboard focus where the kit has it.
    void present();
    // The serial of the view that a widget of this window belongs to, or 0.
    uint64 serial_of(QWidget* widget) const;
    void focus_moved(QWidget* now);

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct View {
        ViewKind kind = ViewKind::Plain;
        QWidget* widget = nullptr; // placed at the view's frame
        QWidget* focus = nullptr;  // what takes the keyboard focus for the view
        QLabel* caption = nullptr; // the label of a field
        QLineEdit* edit = nullptr;
        QPushButton* button = nullptr;
        PopUpField* popup = nullptr;
        QLabel* text = nullptr; // a string view
        std::vector<MenuEntry> items;
        std::string kit_text; // of a text field, in the kit's latest picture
        Echoes<std::string> typed;
    };

    void build(const std::vector<ViewSnapshot>& views, QWidget* parent);
    void create(const ViewSnapshot& view, QWidget* parent);
    void update(const ViewSnapshot& view, bool initial);
    void update_all(const std::vector<ViewSnapshot>& views, bool initial);
    void place(const ViewSnapshot& view, View& widgets);
    void set_items(View& widgets, const std::vector<MenuEntry>& items);
    void apply_frame(const WindowSnapshot& picture, bool initial);
    void apply_limits(const WindowSnapshot& picture);
    void apply_focus(const std::vector<ViewSnapshot>& views);
    void chosen(uint64 serial, int index);

    QtDisplay& fDisplay;
    WindowSnapshot fPicture; // the kit's latest
    std::map<uint64, View> fViews;
    QSize fMin{0, 0};
    QSize fMax{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    Echoes<QPoint> fMoves;
    Echoes<QSize> fSizes;
    bool fApplying = false; // changes made here are not the user's
};

} // namespace kit::qt
