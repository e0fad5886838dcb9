#include "QtWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "Input.h"
#include "Pictures.h"
#include "WidgetTags.h"

namespace kit::qt {

namespace {

QString text_of(const std::string& text) { return QString::fromStdString(text); }

// What a line edit shows of a text. It holds at most maxLength characters (Qt's 32767 by
// default; a text laid out whole would cost the toolkit far more than the text itself), so a
// longer text is shown cut, and only as much of it as that takes is converted. *cut tells.
QString field_text(const std::string& text, int maxLength, bool* cut)
{
    // With the default of 32767 that is 131068 bytes: a text of 100000 plain letters is converted
    // whole and then found too long, one of a million is converted only up to this limit.
    size_t room = 4 * static_cast<size_t>(maxLength); // no character takes more than 4 bytes
    QString shown =
        QString::fromUtf8(text.data(), static_cast<qsizetype>(std::min(text.size(), room)));
    *cut = text.size() > room || shown.size() > maxLength;
    if (*cut)
        shown.truncate(maxLength);
    return shown;
}

// A frame spans [left, right]: one pixel more than its width.
QRect rect_of(BRect frame)
{
    // A frame from 10 to 109 has a Width() of 99 and covers 100 pixels. resizeEvent() takes the
    // one off again when it reports a size.
    return QRect(static_cast<int>(std::lround(frame.left)),
                 static_cast<int>(std::lround(frame.top)),
                 static_cast<int>(std::lround(frame.Width())) + 1,
                 static_cast<int>(std::lround(frame.Height())) + 1);
}

// Rounds up, so 41.2 takes 42 pixels, and turns negative values into 0. The upper limit is tested
// on the float, because converting one too large for an int is undefined.
int pixels(float value)
{
    if (value >= static_cast<float>(QWIDGETSIZE_MAX))
        return QWIDGETSIZE_MAX;
    return std::max(0, static_cast<int>(std::ceil(value)));
}

Qt::Alignment alignment_of(alignment align)
{
    switch (align) {
    case B_ALIGN_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case B_ALIGN_CENTER:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

bool modal(window_feel feel)
{
    return feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL ||
           feel == B_MODAL_SUBSET_WINDOW_FEEL;
}

Qt::WindowFlags flags_of(const WindowPicture& picture)
{
    // A modal window is a dialog to the window manager: it stands above the window it belongs
    // to, and is neither minimised on its own (which would leave that window dead to clicks
    // with no dialog to be seen) nor maximised.
    Qt::WindowFlags flags = modal(picture.feel) ? Qt::Dialog : Qt::Window;
    switch (picture.look) {
    case B_MODAL_WINDOW_LOOK:
        flags = Qt::Dialog;
        break;
    case B_FLOATING_WINDOW_LOOK:
        flags = Qt::Tool;
        break;
    case B_BORDERED_WINDOW_LOOK:
    case B_NO_BORDER_WINDOW_LOOK:
        return Qt::Window | Qt::FramelessWindowHint;
    default:
        break;
    }
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    if (!(picture.flags & B_NOT_CLOSABLE))
        flags |= Qt::WindowCloseButtonHint;
    if (modal(picture.feel))
        return flags;
    if (!(picture.flags & B_NOT_MINIMIZABLE))
        flags |= Qt::WindowMinimizeButtonHint;
    if (!(picture.flags & B_NOT_ZOOMABLE))
        flags |= Qt::WindowMaximizeButtonHint;
    return flags;
}

} // namespace

PopUpField::PopUpField(QWidget* parent) : QComboBox(parent) {}

// Sets the text of the closed field, which is independent of the current item and need not be one
// of the items. It is also published as a property, and an unchanged text causes no repaint.
void PopUpField::set_shown(const QString& text)
{
    if (fShown == text)
        return;
    fShown = text;
    setProperty(kShownTag, text);
    update();
}

void PopUpField::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // A label longer than the field is cut at its end, where "…" says so.
    QRect room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(fShown, Qt::ElideRight, room.width());
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

QStyleOptionMenuItem MarkedItems::item_of(const QStyleOptionViewItem& option,
                                          const QModelIndex& index)
{
    QStyleOptionMenuItem item;
    item.rect = option.rect;
    item.palette = option.palette;
    item.direction = option.direction;
    item.font = option.font;
    item.fontMetrics = option.fontMetrics;
    item.state = QStyle::State_None;
    if ((option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled))
        item.state |= QStyle::State_Enabled;
    if (option.state & QStyle::State_Selected)
        item.state |= QStyle::State_Selected;
    bool separator =
        index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
    item.menuItemType = separator ? QStyleOptionMenuItem::Separator : QStyleOptionMenuItem::Normal;
    item.text = index.data(Qt::DisplayRole).toString();
    item.checkType = QStyleOptionMenuItem::NonExclusive;
    item.checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    item.menuHasCheckableItems = true;
    item.maxIconWidth = 0;
    item.reservedShortcutWidth = 0;
    item.menuRect = option.rect;
    return item;
}

void MarkedItems::paint(QPainter* painter, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const
{
    QStyleOptionMenuItem item = item_of(option, index);
    // Drawn for the list, not for the field: a style may leave the marks off a field's items.
    const QWidget* list = option.widget;
    QStyle* style = list != nullptr ? list->style() : QApplication::style();
    int room = std::max(0, item.rect.width() - 3 * item.rect.height());
    item.text = item.fontMetrics.elidedText(item.text, Qt::ElideRight, room);
    style->drawControl(QStyle::CE_MenuItem, &item, painter, list);
}

QSize MarkedItems::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The list is as wide as its field, or wider: an item's text is not measured (in a list of
    // thousands that would cost more than the rest of opening it), and cut where it is longer.
    QStyleOptionMenuItem item = item_of(option, index);
    const QWidget* list = option.widget;
    QStyle* style = list != nullptr ? list->style() : QApplication::style();
    QSize text(0, item.menuItemType == QStyleOptionMenuItem::Separator ? 2
                                                                       : item.fontMetrics.height());
    return style->sizeFromContents(QStyle::CT_MenuItem, &item, text, list);
}

KitWindow::KitWindow(const Metrics& metrics, const WindowPicture& picture, KitWindow* owner)
    : QWidget(nullptr, flags_of(picture)), fMetrics(metrics), fPicture(picture)
{
    setProperty(kWindowTag, picture.id);
    setAttribute(Qt::WA_QuitOnClose, false);
    if (modal(picture.feel))
        setWindowModality(Qt::ApplicationModal);
    if (owner != nullptr) {
        // A dialog belongs to its window: the window manager keeps it above that window and
        // shows the two as one in a task bar.
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    fApplying = true;
    setWindowTitle(text_of(picture.title));
    build(picture.views, this);
    update_all(picture, true);
    apply_limits(picture);
    apply_frame(picture, true);
    fApplying = false;
}

KitWindow::~KitWindow() = default;

void KitWindow::build(const std::vector<ViewPicture>& views, QWidget* parent)
{
    for (const ViewPicture& view : views)
        create(view, parent);
}

void KitWindow::create(const ViewPicture& view, QWidget* parent)
{
    View& widgets = fViews[view.serial];
    widgets.kind = view.kind;
    QWidget* widget = nullptr;
    switch (view.kind) {
    case ViewKind::Border: {
        auto* frame = new QFrame(parent);
        frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
        widget = frame;
        break;
    }
    case ViewKind::Button: {
        auto* button = new QPushButton(parent);
        // As on the kits' desktop, a click does not move the keyboard focus to a button.
        button->setFocusPolicy(Qt::TabFocus);
        button->setAutoDefault(false);
        uint64 serial = view.serial;
        connect(button, &QPushButton::clicked, this,
                [this, serial] { input::press(id(), serial); });
        widgets.button = button;
        widgets.focus = button;
        widget = button;
        break;
    }
    case ViewKind::TextField: {
        widget = new QWidget(parent);
        widgets.caption = new QLabel(widget);
        widgets.edit = new QLineEdit(widget);
        uint64 serial = view.serial;
        QLineEdit* edit = widgets.edit;
        connect(edit, &QLineEdit::textEdited, this, [this, serial](const QString& text) {
            input::set_text(id(), serial, text.toStdString());
            fViews[serial].typed = input::sent();
        });
        widgets.focus = edit;
        break;
    }
    case ViewKind::StringView:
        widgets.text = new QLabel(parent);
        widgets.text->setTextFormat(Qt::PlainText);
        widget = widgets.text;
        break;
    case ViewKind::MenuField: {
        widget = new QWidget(parent);
        widgets.caption = new QLabel(widget);
        widgets.popup = new PopUpField(widget);
        widgets.popup->setFocusPolicy(Qt::TabFocus);
        widgets.popup->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
        widgets.popup->setItemDelegate(new MarkedItems(widgets.popup));
        uint64 serial = view.serial;
        connect(widgets.popup, &QComboBox::activated, this,
                [this, serial](int index) { chosen(serial, index); });
        widgets.focus = widgets.popup;
        break;
    }
    case ViewKind::Group:
    case ViewKind::Plain:
        widget = new QWidget(parent);
        break;
    }
    if (widgets.caption != nullptr)
        widgets.caption->setTextFormat(Qt::PlainText);
    tag_view(widget, view);
    widgets.widget = widget;
    build(view.children, widget);
    widget->show();
}

// The focus may sit on an inner widget, such as the line edit within a text field's holder, so the
// search climbs to the nearest tagged parent. It stops at the window and gives 0 when there is
// none.
uint64 KitWindow::serial_of(QWidget* widget) const
{
    for (QWidget* w = widget; w != nullptr && w != this; w = w->parentWidget()) {
        if (uint64 serial = view_serial(w))
            return serial;
    }
    return 0;
}

void KitWindow::place(const ViewPicture& view, View& widgets)
{
    QRect frame = rect_of(view.frame);
    if (widgets.widget->geometry() != frame)
        widgets.widget->setGeometry(frame);
    if (widgets.caption == nullptr)
        return;
    const Metrics& m = fMetrics;
    int label = view.label.empty() ? 0 : pixels(m.text_width(view.label) + m.label_gap);
    widgets.caption->setVisible(label > 0);
    widgets.caption->setGeometry(0, 0, std::max(0, label - static_cast<int>(m.label_gap)),
                                 frame.height());
    QWidget* field = widgets.edit != nullptr ? static_cast<QWidget*>(widgets.edit)
                                             : static_cast<QWidget*>(widgets.popup);
    field->setGeometry(label, 0, std::max(0, frame.width() - label), frame.height());
}

// A field is known to a screen reader by its label, or where it has none, by the view's name
// (the field's purpose: "Command", "Name").
void KitWindow::name_field(const ViewPicture& view, View& widgets)
{
    // The label names its field (as its buddy), for a screen reader too.
    widgets.caption->setBuddy(view.label.empty() ? nullptr : widgets.focus);
    QString name = text_of(view.label.empty() ? view.name : view.label);
    if (widgets.focus != nullptr && widgets.focus->accessibleName() != name)
        widgets.focus->setAccessibleName(name);
}

bool KitWindow::is_dialog() const { return modal(fPicture.feel); }

void KitWindow::set_items(View& widgets, const std::vector<MenuEntry>& items)
{
    PopUpField* popup = widgets.popup;
    bool same = items.size() == widgets.items.size();
    for (size_t i = 0; same && i < items.size(); i++)
        same = items[i].label == widgets.items[i].label &&
               items[i].separator == widgets.items[i].separator &&
               items[i].enabled == widgets.items[i].enabled;
    if (!same) {
        QSignalBlocker quiet(popup);
        popup->clear();
        for (size_t i = 0; i < items.size(); i++) {
            int row = static_cast<int>(i);
            if (items[i].separator) {
                popup->insertSeparator(row);
                continue;
            }
            popup->addItem(text_of(items[i].label));
            if (!items[i].enabled) {
                if (auto* model = qobject_cast<QStandardItemModel*>(popup->model()))
                    model->item(row)->setEnabled(false);
            }
        }
    }
    widgets.items = items;
    int marked = -1;
    for (size_t i = 0; i < items.size(); i++) {
        if (items[i].marked && !items[i].separator) {
            marked = static_cast<int>(i);
            break;
        }
    }
    QSignalBlocker quiet(popup);
    // The marked item is checked, for the list's check mark and for a screen reader.
    int before = popup->currentIndex();
    if (before >= 0 && before != marked)
        popup->setItemData(before, QVariant(), Qt::CheckStateRole);
    if (marked >= 0)
        popup->setItemData(marked, Qt::Checked, Qt::CheckStateRole);
    popup->setCurrentIndex(marked);
}

void KitWindow::update(const WindowPicture& picture, const ViewPicture& view, bool initial)
{
    auto found = fViews.find(view.serial);
    if (found == fViews.end())
        return;
    View& widgets = found->second;
    place(view, widgets);
    widgets.widget->setEnabled(view.enabled);
    if (widgets.caption != nullptr) {
        widgets.caption->setText(text_of(view.label));
        name_field(view, widgets);
    }
    switch (view.kind) {
    case ViewKind::Button:
        widgets.button->setText(label_of(view.label));
        widgets.button->setDefault(view.is_default);
        break;
    case ViewKind::TextField:
        // The user's own typing coming back is not put in again (the cursor would jump), nor
        // is a text of a picture made before the kit saw the latest keystroke. A text the
        // field already took needs no look at all: it may be a long command.
        if ((initial || seen(picture, widgets.typed)) && !widgets.shown.shares(view.text)) {
            bool cut = false;
            QString text = field_text(view.text, widgets.edit->maxLength(), &cut);
            if (widgets.edit->text() != text) {
                widgets.edit->setText(text);
                // A text the program puts in (a loaded command) is shown from its start, as
                // it is read; the cursor at its end would scroll its first letters away.
                widgets.edit->setCursorPosition(0);
            }
            // Typing into a cut text would hand the kit the cut one, and Save would store it:
            // such a text is only shown, and the kit keeps it whole.
            widgets.edit->setReadOnly(cut);
            widgets.shown = view.text;
        }
        break;
    case ViewKind::Border:
        widgets.widget->setAccessibleName(text_of(view.label));
        break;
    case ViewKind::StringView:
        widgets.text->setText(text_of(view.text));
        widgets.text->setAlignment(alignment_of(view.align));
        break;
    case ViewKind::MenuField:
        set_items(widgets, view.items);
        widgets.popup->set_shown(text_of(view.text));
        break;
    default:
        break;
    }
}

void KitWindow::update_all(const WindowPicture& picture, bool initial)
{
    std::vector<const ViewPicture*> all = views_of(picture);
    for (const ViewPicture* view : all)
        update(picture, *view, initial);
}

void KitWindow::present()
{
    show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    activateWindow();
    fApplying = true;
    apply_focus(fPicture);
    fApplying = false;
    if (fPlacedAnew) {
        // The kit learns where the window is, as after a move by the user.
        fPlacedAnew = false;
        QPoint where = geometry().topLeft();
        input::moved(id(), BPoint(static_cast<float>(where.x()), static_cast<float>(where.y())));
        fMoved = input::sent();
    }
}

void KitWindow::apply_limits(const WindowPicture& picture)
{
    // What the kit allows the window (the layout's limits of its tree); within them the user
    // resizes it. A window that cannot grow has a maximum size, and no maximize button.
    if (!picture.limits.set)
        return;
    const SizeLimits& l = picture.limits;
    fMin = QSize(std::min(QWIDGETSIZE_MAX, pixels(l.min_width)),
                 std::min(QWIDGETSIZE_MAX, pixels(l.min_height)));
    fMax = QSize(std::min(QWIDGETSIZE_MAX, pixels(l.max_width)),
                 std::min(QWIDGETSIZE_MAX, pixels(l.max_height)));
    fMax = fMax.expandedTo(fMin);
    if (picture.flags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE)) {
        int width = rect_of(picture.frame).width();
        fMin.setWidth(width);
        fMax.setWidth(width);
    }
    if (picture.flags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE)) {
        int height = rect_of(picture.frame).height();
        fMin.setHeight(height);
        fMax.setHeight(height);
    }
    setMinimumSize(fMin);
    setMaximumSize(fMax);
}

void KitWindow::apply_frame(const WindowPicture& picture, bool initial)
{
    QRect frame = rect_of(picture.frame);
    QRect now = geometry();
    QRect wanted = now;
    if (initial || seen(picture, fMoved))
        wanted.moveTopLeft(frame.topLeft());
    if (initial || seen(picture, fResized))
        wanted.setSize(frame.size());
    if (initial) {
        // Where the kit puts it (a remembered position), unless that leaves part of it off
        // the screen: then as near to it as the screen allows. Its size is the one the limits
        // give it (the kit's frame may be a fraction of a pixel smaller).
        wanted.setSize(wanted.size().expandedTo(fMin).boundedTo(fMax));
        QScreen* screen = QGuiApplication::screenAt(wanted.center());
        if (screen == nullptr)
            screen = QGuiApplication::primaryScreen();
        QRect area = screen != nullptr ? screen->availableGeometry() : wanted;
        QPoint corner(std::clamp(wanted.left(), area.left(),
                                 std::max(area.left(), area.right() + 1 - wanted.width())),
                      std::clamp(wanted.top(), area.top(),
                                 std::max(area.top(), area.bottom() + 1 - wanted.height())));
        fPlacedAnew = corner != wanted.topLeft();
        wanted.moveTopLeft(corner);
    }
    if (initial || wanted != now)
        setGeometry(wanted);
}

void KitWindow::apply_focus(const WindowPicture& picture)
{
    if (!seen(picture, fFocused))
        return;
    std::vector<const ViewPicture*> all = views_of(picture);
    for (const ViewPicture* view : all) {
        if (!view->focused)
            continue;
        auto found = fViews.find(view->serial);
        QWidget* target = found != fViews.end() ? found->second.focus : nullptr;
        if (target != nullptr && focusWidget() != target)
            target->setFocus(Qt::OtherFocusReason);
        return;
    }
}

void KitWindow::apply(const WindowPicture& picture)
{
    fApplying = true;
    if (picture.title != fPicture.title)
        setWindowTitle(text_of(picture.title));
    if (!same_tree(picture, fPicture)) {
        // Another tree: built anew.
        for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            delete child;
        fViews.clear();
        build(picture.views, this);
        update_all(picture, true);
    } else {
        update_all(picture, false);
    }
    apply_limits(picture);
    apply_frame(picture, false);
    fPicture = picture;
    if (isVisible())
        apply_focus(picture);
    fApplying = false;
}

void KitWindow::focus_moved(QWidget* now)
{
    if (fApplying || now == nullptr)
        return;
    uint64 serial = serial_of(now);
    if (serial == 0)
        return;
    std::vector<const ViewPicture*> all = views_of(fPicture);
    for (const ViewPicture* view : all) {
        if (view->serial == serial && view->focused)
            return;
    }
    input::focus(id(), serial);
    fFocused = input::sent();
}

void KitWindow::chosen(uint64 serial, int index)
{
    // The kit marks the item; until its picture comes back the field shows what it showed.
    View& widgets = fViews[serial];
    // Puts the current item back to the marked one, undoing what Qt selected on the click.
    set_items(widgets, widgets.items);
    input::choose(id(), serial, index);
}

// Only asks: the widget stays until the kit closes the window. The title bar's button and a native
// window destroyed from outside both end up here.
void KitWindow::close_box() { input::close(id()); }

void KitWindow::closeEvent(QCloseEvent* event)
{
    // The window goes when the kit says so, which it does after QuitRequested.
    event->ignore();
    close_box();
}

void KitWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && is_dialog()) {
        // Escape closes a dialog as its close box does: nothing done, nothing stored.
        close_box();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        input::enter(id());
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void KitWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (fApplying || !isVisible())
        return;
    QPoint where = geometry().topLeft();
    // The kit's own position is reported all the same while an earlier move is unseen. Dragged
    // from 100 to 140 and back at once, the window must send 100 too, or the kit would be left
    // with 140.
    if (where == rect_of(fPicture.frame).topLeft() && seen(fPicture, fMoved))
        return;
    input::moved(id(), BPoint(static_cast<float>(where.x()), static_cast<float>(where.y())));
    fMoved = input::sent();
}

void KitWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (fApplying || !isVisible())
        return;
    QSize size = event->size();
    // The minimum is applied first and the maximum after it. When this changes the size, the
    // resize() below brings a new event, and that one is reported instead of this.
    QSize allowed = size.expandedTo(fMin).boundedTo(fMax);
    if (allowed != size) {
        // Never smaller than the tree needs, nor larger than it allows.
        resize(allowed);
        return;
    }
    // As with moves, an unchanged size is passed over only if the kit has seen the last one sent.
    if (size == rect_of(fPicture.frame).size() && seen(fPicture, fResized))
        return;
    // Back to the kits' measure, one less than the pixels covered: 300 pixels are a width of 299.
    input::resized(id(), static_cast<float>(size.width() - 1),
                   static_cast<float>(size.height() - 1));
    fResized = input::sent();
}

} // namespace kit::qt
