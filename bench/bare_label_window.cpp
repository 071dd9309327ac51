// A second reference for the start-up benchmark: the bare window with one Japanese label in
// the program's font, which makes Qt load its font database before the window shows.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(317, 310);
    window.move(362, 211);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    QLabel label(QStringLiteral("名前"), &window);
    label.setFont(font);
    label.adjustSize();
    window.show();
    return QApplication::exec();
}
