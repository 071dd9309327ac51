// Another program for the X11 tests: a window that takes one drop and prints what came with
// it, one line each: "format: " and every format offered, "text: " and the text, "hint: "
// and the secret mark's value; then it ends.  Once its window is on the screen it prints
// "ready X Y", the global position of its middle.
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

class DropTarget : public QWidget {
  public:
    DropTarget() {
        setAcceptDrops(true);
        setWindowTitle(QStringLiteral("drop target"));
        resize(240, 200);
        move(740, 60);
    }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override { event->acceptProposedAction(); }
    void dragMoveEvent(QDragMoveEvent* event) override { event->acceptProposedAction(); }
    void dropEvent(QDropEvent* event) override {
        const QMimeData* mime = event->mimeData();
        for (const QString& format : mime->formats()) {
            std::printf("format: %s\n", format.toUtf8().constData());
        }
        std::printf("text: %s\n", mime->text().toUtf8().constData());
        std::printf("hint: %s\n",
                    mime->data(QStringLiteral("x-kde-passwordManagerHint")).constData());
        std::fflush(stdout);
        event->setDropAction(Qt::CopyAction);
        event->accept();
        QTimer::singleShot(0, qApp, &QApplication::quit);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    DropTarget target;
    target.show();
    QTimer::singleShot(500, &target, [&target] {
        const QPoint middle = target.mapToGlobal(target.rect().center());
        std::printf("ready %d %d\n", middle.x(), middle.y());
        std::fflush(stdout);
    });
    return QApplication::exec();
}
