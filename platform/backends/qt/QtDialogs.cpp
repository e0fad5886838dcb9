#include "QtDialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextBoundaryFinder>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "QtStyle.h"
#include "WidgetTags.h"

namespace kit::qt {

namespace {

constexpr char16_t kWordJoiner = u'\u2060';

// An alert's text, read-only, selectable and copied as it is. It is broken into lines only at
// blanks outside double quotes where a line has one, so that a quoted path (as Preview shows
// the selection) or a word stays whole: a word joiner between any two characters of a word
// keeps the toolkit from breaking there (after a slash, a hyphen), and a blank inside quotes is
// shown as a no-break space (which a copy gives back as a blank). A part longer than the line
// is broken anywhere. It scrolls when it is taller than the room the screen leaves it.
class AlertText : public QTextEdit {
public:
    AlertText(const QString& text, QWidget* parent) : QTextEdit(parent)
    {
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::ClickFocus);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        viewport()->setAutoFillBackground(false);
        document()->setDocumentMargin(0);
        setPlainText(joined(text));
        setProperty(kAlertTextTag, text);
        setAccessibleName(QStringLiteral("Message"));
    }

    // The width of its longest line, unbroken.
    int natural_width()
    {
        document()->setTextWidth(-1);
        return static_cast<int>(std::ceil(document()->idealWidth()));
    }

    // Sets the width for the text and the height it takes, up to most; answers whether it
    // had to be cut there (it then scrolls).
    bool fit(int width, int most)
    {
        document()->setTextWidth(width);
        int height = static_cast<int>(std::ceil(document()->size().height()));
        bool scrolls = height > most;
        int bar = scrolls ? style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) : 0;
        if (scrolls) {
            document()->setTextWidth(width - bar);
            height = most;
        }
        setFixedSize(width, height);
        return scrolls;
    }

protected:
    QMimeData* createMimeDataFromSelection() const override
    {
        auto* data = new QMimeData;
        data->setText(textCursor().selection().toPlainText().remove(QChar(kWordJoiner)));
        return data;
    }

private:
    // The text with a word joiner between any two characters of a word (at the boundaries of
    // what shows as one character, never inside one) and no-break spaces for the blanks inside
    // double quotes.
    static QString joined(const QString& text)
    {
        QString out;
        out.reserve(text.size() * 2);
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
        bool quoted = false;
        qsizetype start = 0;
        for (qsizetype end = graphemes.toNextBoundary(); end > 0 && end != start;
             end = graphemes.toNextBoundary()) {
            QChar c = text.at(start);
            bool held = start > 0 && !c.isSpace() && !text.at(start - 1).isSpace();
            if (held)
                out.append(QChar(kWordJoiner));
            if (quoted && c == QLatin1Char(' '))
                out.append(QChar(QChar::Nbsp));
            else
                out.append(QStringView(text).mid(start, end - start));
            if (c == QLatin1Char('"') && (start == 0 || text.at(start - 1) != QLatin1Char('\\')))
                quoted = !quoted;
            else if (c == QLatin1Char('\n'))
                quoted = false;
            start = end;
        }
        return out;
    }
};

} // namespace

AlertBox::AlertBox(const AlertRequest& request, QWidget* owner, std::function<void(int32)> answered)
    : QFrame(nullptr, Qt::Dialog | Qt::FramelessWindowHint), fAnswered(std::move(answered)),
      fEscape(request.escape)
{
    // An alert has no title tab: a frameless box with a border of its own.
    setProperty(kAlertTag, true);
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowModality(Qt::ApplicationModal);
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(2);
    QString title = QString::fromStdString(request.title);
    setWindowTitle(title);
    if (owner != nullptr) {
        // Belongs to its window: the window manager keeps it above that window.
        winId();
        windowHandle()->setTransientParent(owner->windowHandle());
    }
    QString whole = QString::fromStdString(request.text);
    describe_alert(this, title.isEmpty() ? QGuiApplication::applicationDisplayName() : title,
                   whole);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 12);
    column->setSpacing(14);
    auto* text = new AlertText(whole, this);
    // The kind of alert shows as the style's icon beside the text.
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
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
        picture->setAccessibleName(icon == QStyle::SP_MessageBoxInformation ? "Information"
                                   : icon == QStyle::SP_MessageBoxWarning   ? "Warning"
                                                                            : "Error");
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
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { press(i); });
        row->addWidget(button);
        if (i == fButtons - 1)
            button->setFocus(Qt::OtherFocusReason);
    }
    column->addLayout(row);
    // The text takes the width of an ordinary alert; a text that would then be taller than
    // half the screen gets more of the screen's width, and beyond what it leaves, it scrolls.
    QScreen* screen = owner != nullptr && owner->screen() != nullptr
                          ? owner->screen()
                          : QGuiApplication::primaryScreen();
    QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    int room = std::max(120, area.height() - row->sizeHint().height() - 200);
    int width = std::clamp(text->natural_width() + 2, 300, 460);
    if (text->fit(width, room) || text->height() > area.height() / 2)
        width = std::max(width, std::min(area.width() * 2 / 3, 900));
    text->fit(width, room);
    adjustSize();
    // A quarter down the screen; a tall one in its middle.
    move(area.left() + (area.width() - this->width()) / 2,
         area.top() + std::max(0, std::min(area.height() / 4, (area.height() - height()) / 2)));
    show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        raise();
    activateWindow();
}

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
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && fButtons > 0) {
        press(fButtons - 1);
        return;
    }
    // Escape presses the button that stands for "no thanks" (the only one, when there is one);
    // otherwise only a button answers an alert.
    if (event->key() == Qt::Key_Escape && fEscape >= 0 && fEscape < fButtons) {
        press(fEscape);
        return;
    }
    event->accept();
}

PopUpMenu::PopUpMenu(const MenuRequest& request, std::function<void(int32)> answered)
    : QMenu(nullptr), fAnswered(std::move(answered))
{
    setProperty(kMenuTag, true);
    setAttribute(Qt::WA_QuitOnClose, false);
    setTitle(QString::fromStdString(request.name));
    setSeparatorsCollapsible(false);
    // An item takes at most half the screen's width; a longer label is cut at its end, and
    // shown whole as the item's tool tip.
    QPoint where(static_cast<int>(request.where.x), static_cast<int>(request.where.y));
    QScreen* screen = QGuiApplication::screenAt(where);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    int widest = screen != nullptr ? screen->availableGeometry().width() / 2 : 0;
    // A label of fewer characters than the widest one's width allows needs no measure: in a
    // menu of thousands of commands, measuring each would cost more than showing the menu.
    qsizetype safe = widest / std::max(1, fontMetrics().maxWidth());
    setToolTipsVisible(true);
    for (const MenuEntry& entry : request.items) {
        QAction* action = entry.separator ? addSeparator() : addAction(label_of(entry.label));
        if (!entry.separator && widest > 0 && action->text().size() > safe) {
            QString label = QString::fromStdString(entry.label);
            QString shown = fontMetrics().elidedText(label, Qt::ElideRight, widest);
            if (shown != label) {
                action->setText(label_of(shown.toStdString()));
                action->setData(label); // the label whole, for whoever reads the menu back
                action->setToolTip(label);
            }
        }
        action->setEnabled(entry.enabled);
        if (entry.marked && !entry.separator) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
    connect(this, &QMenu::triggered, this,
            [this](QAction* action) { finish(static_cast<int32>(actions().indexOf(action))); });
    // A choice arrives just after the menu hides; a menu that hides without one was dismissed.
    connect(this, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, [this] { finish(-1); }); });
    popup(where);
}

void PopUpMenu::keyPressEvent(QKeyEvent* event)
{
    // Up in a menu where nothing is selected yet selects its last item ("Edit…"). Qt does, but
    // in a menu that scrolls it leaves the item out of sight; End selects it and scrolls to it.
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier &&
        activeAction() == nullptr) {
        QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
        QMenu::keyPressEvent(&end);
        return;
    }
    QMenu::keyPressEvent(event);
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
