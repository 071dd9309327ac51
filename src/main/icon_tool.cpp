// Build tool: renders the program icon into PNG files for the desktop's icon theme.
// Usage: norteka_icon OUTPUT_FOLDER  (writes norteka-SIZE.png for the usual sizes)
#include "ui/app/artwork.h"

#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: norteka_icon OUTPUT_FOLDER\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QPixmap pixmap = app::programIcon().pixmap(size, size);
        if (!pixmap.save(QStringLiteral("%1/norteka-%2.png").arg(folder).arg(size))) {
            std::fprintf(stderr, "norteka_icon: cannot write the %d pixel icon\n", size);
            return 1;
        }
    }
    return 0;
}
