// A second reference for the start-up benchmark: the bare window with one line edit and one
// Japanese label in the program's font, which makes Qt load its font database and the
// Japanese face before the window shows.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(317, 310);
    window.move(362, 211);
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    window.setFont(font);
    QLabel label(QStringLiteral("名前"), &window);
    label.setGeometry(8, 64, 24, 20);
    QLineEdit edit(&window);
    edit.setGeometry(72, 64, 153, 20);
    window.show();
    return QApplication::exec();
}
