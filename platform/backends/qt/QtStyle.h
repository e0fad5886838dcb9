// What the desktop adds to Qt's look and to what Qt tells assistive technologies: the style
// that Qt chose (or the one the program's -style option named) with the hints the kits need
// of it, and accessible descriptions of the kits' alerts and lines of text.
#pragma once

#include <QString>

class QWidget;

namespace kit::qt {

// Puts the application's style behind one that lets a menu taller than the screen scroll
// instead of spreading it into columns. Once, after the QApplication is made.
void install_style();

// Makes alerts known to assistive technologies as alerts, named and described by their texts,
// and a line of text that shows nothing as mere room. Once, after the QApplication is made.
void install_accessibility();

// The accessible description of an alert box: its text, whole.
void describe_alert(QWidget* box, const QString& name, const QString& text);

} // namespace kit::qt
