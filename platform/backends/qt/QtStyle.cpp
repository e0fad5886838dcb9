#include "QtStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QStyleFactory>

#include "WidgetTags.h"

namespace kit::qt {

namespace {

class KitStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        // A menu of hundreds of commands scrolls, as a list does; in columns it would run off
        // the screen.
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

constexpr char kNameTag[] = "kitAccessibleName";
constexpr char kDescriptionTag[] = "kitAccessibleDescription";

// An alert box: the alert role, the name it was given and its whole text as description.
class AccessibleAlert : public QAccessibleWidget {
public:
    explicit AccessibleAlert(QWidget* box) : QAccessibleWidget(box, QAccessible::AlertMessage) {}

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            return widget()->property(kNameTag).toString();
        case QAccessible::Description:
            return widget()->property(kDescriptionTag).toString();
        default:
            return QAccessibleWidget::text(kind);
        }
    }
};

// A string view: static text, or, while it shows nothing (a spacer), room that a screen reader
// passes over.
class AccessibleLine : public QAccessibleWidget {
public:
    explicit AccessibleLine(QLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QAccessible::Role role() const override
    {
        return label()->text().isEmpty() ? QAccessible::Whitespace : QAccessible::StaticText;
    }
    QString text(QAccessible::Text kind) const override
    {
        return kind == QAccessible::Name ? label()->text() : QAccessibleWidget::text(kind);
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }
};

QAccessibleInterface* accessible_of(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr)
        return nullptr;
    if (widget->property(kAlertTag).isValid())
        return new AccessibleAlert(widget);
    auto* label = qobject_cast<QLabel*>(widget);
    ViewPicture view;
    if (className == QLatin1String("QLabel") && label != nullptr && read_view_tag(widget, &view) &&
        view.kind == ViewKind::StringView)
        return new AccessibleLine(label);
    return nullptr;
}

} // namespace

void install_style()
{
    QStyle* base = QStyleFactory::create(QApplication::style()->name());
    if (base != nullptr)
        QApplication::setStyle(new KitStyle(base));
}

void install_accessibility() { QAccessible::installFactory(accessible_of); }

void describe_alert(QWidget* box, const QString& name, const QString& text)
{
    box->setProperty(kNameTag, name);
    box->setProperty(kDescriptionTag, text);
}

} // namespace kit::qt
