/*
 * Turns live Qt widgets into the plain pictures of the screen model, copying out what each widget
 * holds at that moment. Windows, alert boxes and the menu are found among the application's
 * top-level widgets by their tag and by being visible. From a window, read_window starts a
 * recursion: read_children picks the tagged children, read_view fills in a picture for each and
 * goes on to its children. On the way the map from serial to widget is filled, so that input can
 * later find the widget behind a picture.
 */
#include "WidgetReader.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>

#include "Pictures.h"
#include "WidgetTags.h"

namespace kit::qt {

namespace {

std::string str(const QString& text) { return text.toStdString(); }

// A widget's rectangle as the kits give frames: right and bottom are the last pixels inside.
BRect frame_of(const QRect& r)
{
    // QRect::right() is left + width - 1: a widget at x 10 that is 80 wide gives left 10 and right
    // 89.
    return BRect(static_cast<float>(r.left()), static_cast<float>(r.top()),
                 static_cast<float>(r.right()), static_cast<float>(r.bottom()));
}

bool is_kit_window(const QWidget* widget)
{
    return widget->isWindow() && widget->property(kWindowTag).isValid() && widget->isVisible();
}

bool is_alert(const QWidget* widget)
{
    return widget->isWindow() && widget->property(kAlertTag).isValid() && widget->isVisible();
}

// QComboBox has no call that tells a separator from an item. Its insertSeparator marks the row
// with this text under the accessible description role, so that is what is tested.
bool separator(const QComboBox* popup, int index)
{
    return popup->itemData(index, Qt::AccessibleDescriptionRole).toString() ==
           QLatin1String("separator");
}

// What the reading of one window goes by.
struct Reading {
    QWidget* window;
    // Filled during the reading, not owned.
    std::map<uint64, QPointer<QWidget>>* widgets;
    // Null when the window has no earlier picture.
    const WindowPicture* before;
};

// Declared ahead because read_view and read_children call each other.
void read_children(const Reading& reading, QWidget* parent, std::vector<ViewPicture>* out);

// The field's text, shared with the last picture when it has not changed since.
SharedText field_text(const Reading& reading, uint64 serial, const QString& text)
{
    const ViewPicture* known =
        reading.before != nullptr ? find_serial(*reading.before, serial) : nullptr;
    // The UTF-16 text is compared with the UTF-8 one in place, so an unchanged text costs a
    // comparison but no conversion. A view that is new since the last picture has nothing to share
    // and takes the conversion below.
    if (known != nullptr && QAnyStringView::equal(text, QUtf8StringView(known->text.str())))
        return known->text;
    return str(text);
}

// Expects the view's kind and serial to be set already, since both the map entry and the switch
// depend on them.
void read_view(const Reading& reading, QWidget* widget, ViewPicture* view)
{
    QWidget* window = reading.window;
    (*reading.widgets)[view->serial] = widget;
    view->enabled = widget->isEnabled();
    // A child's geometry is relative to its parent widget, so the frame is in the parent's
    // coordinates.
    view->frame = frame_of(widget->geometry());
    // This is the window's own focus widget, which Qt remembers even while another window is
    // active.
    QWidget* focus = window->focusWidget();
    // A field's focus is that of its editing part; a group never has it.
    bool field = view->kind == ViewKind::TextField || view->kind == ViewKind::MenuField;
    view->focused = focus != nullptr && (focus == widget || (field && widget->isAncestorOf(focus)));
    switch (view->kind) {
    case ViewKind::Border:
        view->label = str(widget->accessibleName());
        break;
    case ViewKind::Button: {
        auto* button = qobject_cast<QPushButton*>(widget);
        view->label = plain(button->text());
        view->is_default = button->isDefault();
        break;
    }
    case ViewKind::TextField: {
        // Only direct children are searched, so parts nested deeper inside a child are not
        // mistaken for the field's own.
        auto* caption = widget->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        auto* edit = widget->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
        view->label = caption != nullptr ? str(caption->text()) : "";
        view->text = edit != nullptr ? field_text(reading, view->serial, edit->text()) : "";
        break;
    }
    case ViewKind::StringView: {
        auto* label = qobject_cast<QLabel*>(widget);
        view->text = str(label->text());
        Qt::Alignment a = label->alignment();
        // Alignment is a set of flags, so bits are tested: AlignRight with AlignVCenter still
        // gives B_ALIGN_RIGHT. Whatever is neither right nor centred counts as left.
        view->align = a & Qt::AlignRight     ? B_ALIGN_RIGHT
                      : a & Qt::AlignHCenter ? B_ALIGN_CENTER
                                             : B_ALIGN_LEFT;
        break;
    }
    case ViewKind::MenuField: {
        auto* caption = widget->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        auto* popup = widget->findChild<QComboBox*>(QString(), Qt::FindDirectChildrenOnly);
        view->label = caption != nullptr ? str(caption->text()) : "";
        if (popup != nullptr) {
            // The text comes from the tag, not from the current item, so it can differ from the
            // marked entry's label.
            view->text = str(popup->property(kShownTag).toString());
            // Separators get an entry too, with an empty label, so that an entry's position in
            // items equals its index in the combo box. With no current item currentIndex() is -1
            // and no entry is marked.
            for (int i = 0; i < popup->count(); i++) {
                MenuEntry entry;
                entry.separator = separator(popup, i);
                entry.label = entry.separator ? "" : str(popup->itemText(i));
                entry.marked = i == popup->currentIndex();
                // A combo box enables items one by one only through its model's flags.
                entry.enabled =
                    (popup->model()->flags(popup->model()->index(i, 0)) & Qt::ItemIsEnabled) != 0;
                view->items.push_back(entry);
            }
        }
        break;
    }
    case ViewKind::Group:
    case ViewKind::Plain:
        break;
    }
    read_children(reading, widget, &view->children);
}

void read_children(const Reading& reading, QWidget* parent, std::vector<ViewPicture>* out)
{
    for (QObject* child : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        ViewPicture view;
        // An untagged child is skipped with everything below it: a tagged view must sit directly
        // in the window or in another tagged view to be found.
        if (widget == nullptr || !read_view_tag(widget, &view))
            continue;
        read_view(reading, widget, &view);
        out->push_back(std::move(view));
    }
}

} // namespace

std::vector<QWidget*> kit_windows()
{
    std::vector<QWidget*> out;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (is_kit_window(widget))
            out.push_back(widget);
    }
    // Qt gives its top-level widgets in no promised order, so the ids decide.
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) {
        return a->property(kWindowTag).toInt() < b->property(kWindowTag).toInt();
    });
    return out;
}

WindowPicture read_window(QWidget* window, std::map<uint64, QPointer<QWidget>>* widgets,
                          const WindowPicture* before)
{
    WindowPicture picture;
    picture.id = window->property(kWindowTag).toInt();
    picture.title = str(window->windowTitle());
    picture.frame = frame_of(window->geometry());
    // Window-modal and application-modal windows both get this feel; otherwise the picture keeps
    // its default.
    if (window->windowModality() != Qt::NonModal)
        picture.feel = B_MODAL_APP_WINDOW_FEEL;
    // The map is added to, not cleared, so one map can gather the views of several windows.
    read_children({window, widgets, before}, window, &picture.views);
    return picture;
}

std::vector<QWidget*> alert_boxes()
{
    std::vector<QWidget*> out;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (is_alert(widget))
            out.push_back(widget);
    }
    return out;
}

AlertRequest read_alert(QWidget* box)
{
    AlertRequest alert;
    alert.title = str(box->windowTitle());
    // The first descendant with the text tag wins; without one the alert's text stays as it was
    // constructed.
    for (QWidget* part : box->findChildren<QWidget*>()) {
        QVariant text = part->property(kAlertTextTag);
        if (text.isValid()) {
            alert.text = str(text.toString());
            break;
        }
    }
    // The labels follow the order of alert_buttons, so a button's number in the picture is also
    // its index there.
    for (QPushButton* button : alert_buttons(box))
        alert.buttons.push_back(plain(button->text()));
    return alert;
}

std::vector<QPushButton*> alert_buttons(QWidget* box)
{
    QList<QPushButton*> found = box->findChildren<QPushButton*>();
    return std::vector<QPushButton*>(found.begin(), found.end());
}

// Answers the first visible tagged menu, or null when there is none.
QMenu* open_menu()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->property(kMenuTag).isValid() && widget->isVisible())
            return qobject_cast<QMenu*>(widget);
    }
    return nullptr;
}

MenuRequest read_menu(QMenu* menu)
{
    MenuRequest request;
    request.name = str(menu->title());
    // A pop-up menu is a top-level widget, so its geometry is in screen coordinates.
    QPoint at = menu->geometry().topLeft();
    request.where = BPoint(static_cast<float>(at.x()), static_cast<float>(at.y()));
    for (QAction* action : menu->actions()) {
        MenuEntry entry;
        entry.separator = action->isSeparator();
        QVariant whole = action->data(); // the label, where the item shows it cut
        entry.label = entry.separator   ? ""
                      : whole.isValid() ? str(whole.toString())
                                        : plain(action->text());
        entry.marked = action->isChecked();
        entry.enabled = action->isEnabled();
        request.items.push_back(entry);
    }
    return request;
}

} // namespace kit::qt
