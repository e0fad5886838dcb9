// A window of the kits on the desktop: a top-level Qt widget that shows a window's picture
// and turns what the user does to it into kit::input calls. Every view of the picture is a Qt
// widget placed at the frame the layout kit gave it, so the kit stays the one that arranges.
// Owned by QtDisplay, which deletes it when the kit says the window is gone.
#pragma once

#include <QComboBox>
#include <QStyleOptionMenuItem>
#include <QStyledItemDelegate>
#include <QWidget>

#include <map>
#include <string>

#include "Display.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kit::qt {

// A pop-up field: the list offers the items with the marked one checked, and the field shows
// the text the kit gives it (the marked label, or the menu's name).
class PopUpField : public QComboBox {
public:
    explicit PopUpField(QWidget* parent);
    void set_shown(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fShown;
};

// The list of a pop-up field draws its items as the style draws a menu's, the marked one with
// the style's check mark.
class MarkedItems : public QStyledItemDelegate {
public:
    explicit MarkedItems(QObject* parent) : QStyledItemDelegate(parent) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    static QStyleOptionMenuItem item_of(const QStyleOptionViewItem& option,
                                        const QModelIndex& index);
};

class KitWindow : public QWidget {
public:
    // metrics are the sizes the layout kit worked with; they outlive the window. owner, when
    // there is one, is the window this one belongs to (a dialog's editor).
    KitWindow(const Metrics& metrics, const WindowPicture& picture, KitWindow* owner = nullptr);
    ~KitWindow() override;

    int32 id() const { return fPicture.id; }
    void apply(const WindowPicture& picture);
    // Brings the window on screen, with the keyboard focus where the kit has it.
    void present();
    // The serial of the view that a widget of this window belongs to, or 0.
    uint64 serial_of(QWidget* widget) const;
    void focus_moved(QWidget* now);
    // What a click on the close box does: the kit is asked to close the window.
    void close_box();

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
        uint64 typed = 0; // the stamp of the text last typed into the field
        SharedText shown; // the kit's text that the field last took
    };

    void build(const std::vector<ViewPicture>& views, QWidget* parent);
    void create(const ViewPicture& view, QWidget* parent);
    // A picture may have been made before the kit saw what the user has just done here (typing,
    // a move, a resize, a focus change); the input stamp it carries tells. Only a picture made
    // after the user's latest input of a kind is shown for that kind: an older one would undo
    // it.
    bool seen(const WindowPicture& picture, uint64 stamp) const { return picture.input >= stamp; }
    void update(const WindowPicture& picture, const ViewPicture& view, bool initial);
    void update_all(const WindowPicture& picture, bool initial);
    void place(const ViewPicture& view, View& widgets);
    void set_items(View& widgets, const std::vector<MenuEntry>& items);
    void name_field(const ViewPicture& view, View& widgets);
    bool is_dialog() const;
    void apply_frame(const WindowPicture& picture, bool initial);
    void apply_limits(const WindowPicture& picture);
    void apply_focus(const WindowPicture& picture);
    void chosen(uint64 serial, int index);

    const Metrics& fMetrics;
    WindowPicture fPicture; // the kit's latest
    std::map<uint64, View> fViews;
    QSize fMin{0, 0};
    QSize fMax{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
    uint64 fMoved = 0; // stamps of the user's last move, resize and focus change
    uint64 fResized = 0;
    uint64 fFocused = 0;
    bool fApplying = false;   // changes made here are not the user's
    bool fPlacedAnew = false; // put into the screen away from where the kit had it
};

} // namespace kit::qt
