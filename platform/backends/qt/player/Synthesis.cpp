/*
 * Sends mouse, key and close events through a widget's top-level QWindow and reports whether they
 * got past Qt's modality. Each function keeps a Delivery filter on the application for the length
 * of the call, sends its events synchronously and returns what the filter saw. A window with no
 * native handle receives nothing and the answer is false.
 */
#include "Synthesis.h"

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace kit::qt {

namespace {

// Sets a flag when an event of a type reaches a widget of one window: the window system's
// path drops input to a window that a modal one blocks.
class Delivery : public QObject {
public:
    Delivery(QWidget* window, QEvent::Type type) : fWindow(window), fType(type)
    {
        qApp->installEventFilter(this);
    }
    ~Delivery() override { qApp->removeEventFilter(this); }
    bool seen() const { return fSeen; }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        // Comparing window() lets an event on a child widget count too; the fWindow pointer is
        // only compared, never followed.
        if (event->type() == fType && object->isWidgetType() &&
            static_cast<QWidget*>(object)->window() == fWindow)
            fSeen = true;
        return false;
    }

private:
    QWidget* fWindow;
    QEvent::Type fType;
    bool fSeen = false;
};

} // namespace

bool click(QWidget* widget, QPoint at)
{
    QWidget* window = widget->window();
    QWindow* handle = window->windowHandle();
    if (handle == nullptr)
        return false;
    // A negative x alone selects the centre, so (-1, 5) does as well.
    QPoint local = at.x() < 0 ? widget->rect().center() : at;
    QPoint pos = widget->mapTo(window, local);
    Delivery delivery(window, QEvent::MouseButtonPress);
    QTest::mouseMove(handle, pos);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, pos);
    return delivery.seen();
}

bool key(QWidget* window, int code, Qt::KeyboardModifiers modifiers, const QString& text)
{
    QWindow* handle = window->windowHandle();
    if (handle == nullptr)
        return false;
    Delivery delivery(window, QEvent::KeyPress);
    qt_handleKeyEvent(handle, QEvent::KeyPress, code, modifiers, text);
    qt_handleKeyEvent(handle, QEvent::KeyRelease, code, modifiers, text);
    // An open popup takes the keys instead of this window, so the filter may see nothing although
    // they arrived.
    return delivery.seen() || QApplication::activePopupWidget() != nullptr;
}

bool close_window(QWidget* window)
{
    QWindow* handle = window->windowHandle();
    if (handle == nullptr)
        return false;
    // True means the close event arrived, not that the window closed: a widget may ignore it.
    Delivery delivery(window, QEvent::Close);
    handle->close();
    return delivery.seen();
}

} // namespace kit::qt
