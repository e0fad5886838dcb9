// The yardstick of the editor's Commands pop-up in bench_desktop: the least a Qt program does
// to show a window holding a combo box of COUNT commands ("New", a separator and the commands,
// as the editor lists them) at the place of the editor's field, for the bench to click.
#include <QApplication>
#include <QComboBox>
#include <QWidget>

#include <cstdlib>

int main(int argc, char** argv)
{
    int count = argc > 1 ? atoi(argv[1]) : 1000;
    QApplication app(argc, argv);
    QWidget window;
    window.setGeometry(100, 100, 373, 89);
    QComboBox combo(&window);
    combo.setGeometry(80, 6, 286, 21);
    combo.addItem(QStringLiteral("New"));
    combo.insertSeparator(1);
    for (int i = 0; i < count; i++)
        combo.addItem(QString::asprintf("command-%04d", i));
    window.show();
    return app.exec();
}
