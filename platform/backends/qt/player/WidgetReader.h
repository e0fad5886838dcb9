// Reads what the desktop shows back from the Qt widgets, as pictures of the screen model: the
// kits' windows with their widgets, the alert boxes and the pop-up menu. Each widget that
// shows a view of the kits carries the view's kind and serial (WidgetTags.h), so
// the pictures name views as the kits do; texts, marks, focus, enablement and frames are the
// widgets' own.
#pragma once

#include <QPointer>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "Display.h"

class QMenu;
class QPushButton;
class QWidget;

namespace kit::qt {

// The kits' windows on screen, oldest (lowest id) first.
std::vector<QWidget*> kit_windows();
// A window's picture as its widgets show it; the widget of each view is put into widgets. A
// text that a field still shows as in the window's last picture (before, when there is one)
// is taken from there instead of being copied out of the widget again: it may be a long
// command.
WindowPicture read_window(QWidget* window, std::map<uint64, QPointer<QWidget>>* widgets,
                          const WindowPicture* before);

// The alert boxes on screen.
std::vector<QWidget*> alert_boxes();
AlertRequest read_alert(QWidget* box);
std::vector<QPushButton*> alert_buttons(QWidget* box);

QMenu* open_menu();
MenuRequest read_menu(QMenu* menu);

} // namespace kit::qt
