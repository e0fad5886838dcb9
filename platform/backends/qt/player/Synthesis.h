// Mouse clicks and keys, synthesised as the window system delivers them (through the QWindow),
// so that Qt's modality applies: input to a window that a modal one blocks is dropped. Each
// answers whether the input reached the window.
#pragma once

#include <QPoint>
#include <QString>

class QWidget;

namespace kit::qt {

// A click at a point of the widget (its centre by default).
bool click(QWidget* widget, QPoint at = QPoint(-1, -1));
// A key pressed and released in a window.
bool key(QWidget* window, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
         const QString& text = QString());
// The close box, as the window manager reports a click on it.
bool close_window(QWidget* window);

} // namespace kit::qt
