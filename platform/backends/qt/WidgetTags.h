// What the desktop's Qt widgets say of the kits they show, for whoever reads the screen back:
// the back end (QtWindow, QtDialogs) tags each widget with what of the kits it shows, and the
// desktop's scripted user (player/WidgetReader) finds the windows, views, alerts and the menu
// by these tags. Both modules take them from here, so the two sides cannot drift apart.
#pragma once

#include <QString>
#include <QVariant>
#include <QWidget>

#include <string>

#include "Display.h"

namespace kit::qt {

// Properties of top-level widgets: a kit window (its id, an int), an alert box and the widget
// of its text (the text whole, a QString), the pop-up menu.
inline constexpr char kWindowTag[] = "kitWindow";
inline constexpr char kAlertTag[] = "kitAlert";
inline constexpr char kAlertTextTag[] = "kitAlertText";
inline constexpr char kMenuTag[] = "kitMenu";
// The text a pop-up field shows on its face (a QString), which is not its current item's.
inline constexpr char kShownTag[] = "kitShown";

// The widget that shows a view: its kind, a group's direction, and the view's serial.
inline void tag_view(QWidget* widget, const ViewPicture& view)
{
    widget->setProperty("kitKind", static_cast<int>(view.kind));
    widget->setProperty("kitDirection", static_cast<int>(view.direction));
    widget->setProperty("kitSerial", QVariant::fromValue<qulonglong>(view.serial));
}

// The serial of the view a widget shows; 0 for a widget that shows none.
inline uint64 view_serial(const QObject* widget)
{
    QVariant serial = widget->property("kitSerial");
    return serial.isValid() ? serial.toULongLong() : 0;
}

// Whether the widget shows a view; when it does, its kind, direction and serial go into view.
inline bool read_view_tag(const QWidget* widget, ViewPicture* view)
{
    QVariant kind = widget->property("kitKind");
    if (!kind.isValid())
        return false;
    view->kind = static_cast<ViewKind>(kind.toInt());
    view->direction = static_cast<orientation>(widget->property("kitDirection").toInt());
    view->serial = view_serial(widget);
    return true;
}

// A label as a Qt button or menu item takes it: a single '&' there marks a shortcut key, so
// the kits' '&' is doubled; and such a text back as the kits' label.
inline QString label_of(const std::string& label)
{
    return QString::fromStdString(label).replace(QLatin1Char('&'), QStringLiteral("&&"));
}
inline std::string plain(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    out.remove(QLatin1Char('&'));
    out.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return out.toStdString();
}

} // namespace kit::qt
