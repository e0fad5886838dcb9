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
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <memory>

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
    int natural_width() const { return static_cast<int>(std::ceil(laid_out(-1)->idealWidth())); }

    // Sets the width for the text and the height it takes, up to most; answers whether it
    // had to be cut there (it then scrolls).
    bool fit(int width, int most)
    {
        int height = static_cast<int>(std::ceil(laid_out(width)->size().height()));
        bool scrolls = height > most;
        setFixedSize(width, scrolls ? most : height);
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
    // A copy of the text laid out at that width (-1: lines unbroken). Measured on the widget's
    // own document, a width would be answered late: the widget lays that out again for its
    // viewport whenever its size changes, and the next measure still saw the old width.
    std::unique_ptr<QTextDocument> laid_out(int width) const
    {
        std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setTextWidth(width);
        return copy;
    }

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

// The style's icon for an alert of that type (the alert_type of Alert.h), named for a screen
// reader; none for an alert of type 0.
QLabel* alert_icon(int32 type, QWidget* box)
{
    if (type == 0)
        return nullptr;
    QStyle::StandardPixmap icon = type == 3   ? QStyle::SP_MessageBoxWarning
                                  : type == 4 ? QStyle::SP_MessageBoxCritical
                                              : QStyle::SP_MessageBoxInformation;
    auto* picture = new QLabel(box);
    int size = box->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
    picture->setPixmap(box->style()->standardIcon(icon, nullptr, box).pixmap(size, size));
    picture->setAlignment(Qt::AlignTop);
    picture->setAccessibleName(type == 3 ? "Warning" : type == 4 ? "Error" : "Information");
    return picture;
}

// Sizes an alert's text for the screen's area; besides is what its box needs around the text.
// The text takes the width of an ordinary alert; one that would then be taller than half the
// screen gets more of the screen's width. Box and text may take the screen but for a tenth of
// it each way: a text that fits is shown whole, also on a small screen or one scaled up, and
// only a taller one scrolls.
void fit_to_screen(AlertText* text, QRect area, QSize besides)
{
    int widest = std::max(120, area.width() - area.width() / 10 - besides.width());
    int room = std::max(120, area.height() - area.height() / 10 - besides.height());
    int width = std::min(std::clamp(text->natural_width() + 2, 300, 460), widest);
    if (text->fit(width, room) || text->height() > area.height() / 2)
        width = std::min(widest, std::max(width, std::min(area.width() * 2 / 3, 900)));
    text->fit(width, room);
}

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
    QLabel* picture = alert_icon(request.type, this);
    auto* line = new QHBoxLayout;
    line->setSpacing(14);
    if (picture != nullptr)
        line->addWidget(picture);
    line->addWidget(text, 1);
    column->addLayout(line);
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
    QScreen* screen = owner != nullptr && owner->screen() != nullptr
                          ? owner->screen()
                          : QGuiApplication::primaryScreen();
    QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // What the box needs besides the text: its margins and frame, the icon beside the text and
    // the row of buttons below it.
    QMargins margins = column->contentsMargins();
    QSize besides(margins.left() + margins.right() + 2 * frameWidth(),
                  margins.top() + margins.bottom() + 2 * frameWidth() + column->spacing() +
                      row->sizeHint().height());
    if (picture != nullptr)
        besides.rwidth() += picture->sizeHint().width() + line->spacing();
    fit_to_screen(text, area, besides);
    adjustSize();
    // A quarter down the screen; a tall one in its middle.
    move(area.left() + (area.width() - this->width()) / 2,
         area.top() + std::max(0, std::min(area.height() / 4, (area.height() - height()) / 2)));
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
    auto press = [this](Qt::Key key) {
        QKeyEvent pressed(QEvent::KeyPress, key, Qt::NoModifier);
        QMenu::keyPressEvent(&pressed);
    };
    // Up in a menu where nothing is selected yet selects its last item ("Edit…"). Qt does, but
    // in a menu that scrolls it leaves the item out of sight; End selects it and scrolls to it.
    if (event->key() == Qt::Key_Up && event->modifiers() == Qt::NoModifier &&
        activeAction() == nullptr) {
        press(Qt::Key_End);
        return;
    }
    QMenu::keyPressEvent(event);
    // Page Down scrolls a page and selects the item at the top, which Qt leaves half under the
    // scroll arrow there; Up and Down again select it with the item above it in sight, so it
    // shows whole.
    if (event->key() == Qt::Key_PageDown && event->modifiers() == Qt::NoModifier &&
        activeAction() != nullptr && activeAction() != actions().constFirst()) {
        press(Qt::Key_Up);
        press(Qt::Key_Down);
    }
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
