// The yardstick of bench_desktop: the least a Qt program does to show the add-on's menu of
// COUNT commands (the same labels, a separator and "Edit…") at (100, 100).
#include <QApplication>
#include <QMenu>

#include <cstdlib>

int main(int argc, char** argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 1000;
    QApplication app(argc, argv);
    QMenu menu;
    for (int i = 0; i < count; i++)
        menu.addAction(QString::asprintf("command-%04d", i));
    menu.addSeparator();
    menu.addAction(QString::fromUtf8("Edit…"));
    menu.popup(QPoint(100, 100));
    return app.exec();
}
