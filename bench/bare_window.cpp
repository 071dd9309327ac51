// The floor of the start-up benchmark: the least a Qt Widgets program with one window does.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(317, 310);
    window.move(362, 211);
    window.show();
    return QApplication::exec();
}
