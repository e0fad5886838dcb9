/*
 * Shows alerts and pop-up menus as Qt widgets built from a request, and reports the user's choice
 * through a callback. Neither constructor waits: the widget is on screen when it returns, and the
 * answer comes later from the event loop. Both types use a done flag so that the callback runs at
 * most once, after which the widget deletes itself.
 */
#include "QtDialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "WidgetTags.h"

namespace kit::qt {

AlertBox::AlertBox(const AlertRequest& request, std::function<void(int32)> answered)
    : QFrame(nullptr, Qt::Dialog | Qt::FramelessWindowHint), fAnswered(std::move(answered))
{
    // An alert has no title tab: a frameless box with a border of its own.
    setProperty(kAlertTag, true);
    // Closing the alert must not count as closing the last window, which would make Qt end the
    // application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    setWindowTitle(QString::fromStdString(request.title));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 12);
    column->setSpacing(14);
    auto* text = new QLabel(QString::fromStdString(request.text), this);
    // Plain text keeps characters such as < and & literal instead of letting Qt detect rich text.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::NoTextInteraction);
    text->setMinimumWidth(300);
    text->setMaximumWidth(460);
    text->setProperty(kAlertTextTag, true);
    // The kind of alert shows as the style's icon beside the text.
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    // Type 0 shows no icon at all, 3 and 4 have their own, and any other value keeps the
    // information icon.
    switch (request.type) {
    case 3:
        icon = QStyle::SP_MessageBoxWarning;
        break;
    case 4:
        icon = QStyle::SP_MessageBoxCritical;
        break;
    default:
        break;
    }
    if (request.type != 0) {
        auto* line = new QHBoxLayout;
        line->setSpacing(14);
        auto* picture = new QLabel(this);
        int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        picture->setPixmap(style()->standardIcon(icon, nullptr, this).pixmap(size, size));
        picture->setAlignment(Qt::AlignTop);
        line->addWidget(picture);
        line->addWidget(text, 1);
        column->addLayout(line);
    } else {
        column->addWidget(text);
    }
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    fButtons = static_cast<int>(request.buttons.size());
    for (int i = 0; i < fButtons; i++) {
        auto* button = new QPushButton(label_of(request.buttons[i]), this);
        button->setMinimumWidth(75);
        // The last button is the default one, as the Enter key presses it.
        button->setDefault(i == fButtons - 1);
        // With auto-default off, a button that merely gains focus does not take over the Enter key
        // from the last one.
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
        row->addWidget(button);
        if (i == fButtons - 1)
            button->setFocus(Qt::OtherFocusReason);
    }
    column->addLayout(row);
    // The layout must settle the size first, since the centring below reads width(): in an area
    // 1920 wide, a box of 400 starts 760 from its left edge.
    adjustSize();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + area.height() / 4);
    }
    show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    activateWindow();
}

// Reports the button's index, counted from 0 in request order. The flag is set before the
// callback, so a second press arriving during it is ignored. Deletion is deferred because the call
// may come from a child button's own clicked signal.
void AlertBox::press(int index)
{
    if (fDone)
        return;
    fDone = true;
    hide();
    fAnswered(index);
    deleteLater();
}

void AlertBox::keyPressEvent(QKeyEvent* event)
{
    // The count check keeps an alert without buttons from answering -1.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && fButtons > 0) {
        press(fButtons - 1);
        return;
    }
    // Escape and the rest do nothing: only a button answers an alert.
    event->accept();
}

PopUpMenu::PopUpMenu(const MenuRequest& request, std::function<void(int32)> answered)
    : QMenu(nullptr), fAnswered(std::move(answered))
{
    setProperty(kMenuTag, true);
    setAttribute(Qt::WA_QuitOnClose, false);
    setTitle(QString::fromStdString(request.name));
    // Keeps leading, trailing and adjacent separators visible, which Qt would otherwise merge or
    // hide.
    setSeparatorsCollapsible(false);
    for (const MenuEntry& entry : request.items) {
        QAction* action = entry.separator ? addSeparator() : addAction(label_of(entry.label));
        action->setEnabled(entry.enabled);
        if (entry.marked && !entry.separator) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    // The index counts separators too, so it matches request.items: with Open, a separator and
    // Quit, choosing Quit answers 2.
    connect(this, &QMenu::triggered, this,
            [this](QAction* action) { finish(static_cast<int32>(actions().indexOf(action))); });
    // A choice arrives just after the menu hides; a menu that hides without one was dismissed.
    connect(this, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, [this] { finish(-1); }); });
    popup(QPoint(static_cast<int>(request.where.x), static_cast<int>(request.where.y)));
}

void PopUpMenu::finish(int32 index)
{
    if (fDone)
        return;
    fDone = true;
    fAnswered(index);
    deleteLater();
}

} // namespace kit::qt
