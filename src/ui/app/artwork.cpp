/*
 * Draws the program's pictures from shapes on a 16 × 16 grid and hands them out as icons. The
 * function draw picks the drawing for a Picture value and scales it to a rectangle, both for icons
 * painted directly and for images made by renderPicture. An icon asked for a pixmap looks in a
 * shared store first, then among the images from builtPictures, and has the picture rendered only
 * when neither holds that picture, size and mode.
 */
#include "ui/app/artwork.h"

#include "ui/app/built_pictures.h"

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>
#include <span>
#include <tuple>
#include <vector>

namespace app {
namespace {

const QColor kOutline(0x20, 0x20, 0x20);
const QColor kRay(0xF0, 0xC0, 0x00);
const QColor kRed(0xD0, 0x10, 0x10);

QPen pen(const QColor& c, double width = 1.0) {
    QPen p(c, width);
    p.setJoinStyle(Qt::RoundJoin);
    p.setCapStyle(Qt::RoundCap);
    return p;
}

void rays(QPainter& p, QPointF centre) {
    p.setPen(pen(kRay, 1.3));
    for (int i = 0; i < 8; ++i) {
        // Eight rays 45° apart, turned by half a step so that none points straight up or sideways.
        // With the centre at (8, 8), the first runs from about (13.1, 10.1) to (14.9, 10.9).
        const double a = i * std::numbers::pi / 4 + std::numbers::pi / 8;
        p.drawLine(centre + QPointF(std::cos(a) * 5.5, std::sin(a) * 5.5),
                   centre + QPointF(std::cos(a) * 7.5, std::sin(a) * 7.5));
    }
}

// A dog-eared page inside the given rectangle, optionally with lines of writing.
void page(QPainter& p, QRectF r, bool written) {
    const double ear = r.width() * 0.35;
    QPainterPath body;
    body.moveTo(r.topLeft());
    body.lineTo(r.right() - ear, r.top());
    body.lineTo(r.right(), r.top() + ear);
    body.lineTo(r.bottomRight());
    body.lineTo(r.bottomLeft());
    body.closeSubpath();
    p.setPen(pen(kOutline, 0.8));
    p.setBrush(Qt::white);
    p.drawPath(body);
    QPainterPath fold;
    fold.moveTo(r.right() - ear, r.top());
    fold.lineTo(r.right() - ear, r.top() + ear);
    fold.lineTo(r.right(), r.top() + ear);
    p.setBrush(QColor(0xD8, 0xD8, 0xD8));
    p.drawPath(fold);
    if (written) {
        p.setPen(pen(QColor(0x30, 0x50, 0xA0), 0.7));
        // Writing starts below the folded corner and stops 1 short of the bottom. A page 6.5 wide
        // and 9 high at y 3.5 has an ear of 2.275, so lines fall at 6.975, 8.775 and 10.575; the
        // next, 12.375, is past the limit of 11.5.
        for (double y = r.top() + ear + 1.2; y < r.bottom() - 1; y += 1.8) {
            p.drawLine(QPointF(r.left() + 1.2, y), QPointF(r.right() - 1.2, y));
        }
    }
}

// A red arrow from start, bending down into end.
void bendingArrow(QPainter& p, QPointF start, QPointF end) {
    QPainterPath path;
    path.moveTo(start);
    // The control point is level with the start and in line with the end, so the curve leaves
    // sideways and arrives straight down. It stops 2.2 short of the tip, because the round cap of
    // the 1.6 pen reaches 0.8 further and would blunt the point.
    path.quadTo(QPointF(end.x(), start.y()), QPointF(end.x(), end.y() - 2.2));
    p.setPen(pen(kRed, 1.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    QPolygonF head{{end.x() - 2.2, end.y() - 2.6}, {end.x() + 2.2, end.y() - 2.6}, end};
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawPolygon(head);
}

void drawNew(QPainter& p) {
    rays(p, {8, 8});
    page(p, QRectF(5, 3.5, 6.5, 9), false);
}

void drawOpen(QPainter& p) {
    rays(p, {8, 8});
    page(p, QRectF(5, 3.5, 6.5, 9), true);
}

void drawSave(QPainter& p) {
    page(p, QRectF(0.8, 0.8, 6, 8), true);
    // the floppy disk
    p.setPen(pen(kOutline, 0.8));
    p.setBrush(QColor(0x30, 0x40, 0x90));
    p.drawRect(QRectF(7.5, 7.5, 7.8, 7.8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 7.5, 4.8, 3));
    p.setBrush(QColor(0xB0, 0xB0, 0xB0));
    p.drawRect(QRectF(9.2, 12.2, 4.4, 3.1));
    bendingArrow(p, {5.5, 4}, {11.4, 10.5});
}

void drawClose(QPainter& p) {
    rays(p, {8, 8});
    // a sheet lying sideways, its right end folded over
    QPainterPath sheet;
    sheet.moveTo(3, 5.5);
    sheet.lineTo(11, 5.5);
    sheet.lineTo(13, 7.5);
    sheet.lineTo(13, 10.5);
    sheet.lineTo(3, 10.5);
    sheet.closeSubpath();
    p.setPen(pen(kOutline, 0.8));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    QPolygonF flap{{11, 5.5}, {11, 7.5}, {13, 7.5}};
    p.setBrush(QColor(0xD8, 0xD8, 0xD8));
    p.drawPolygon(flap);
}

// Fills several shapes as one, with one outline around the whole: every shape is first
// stroked with a double-width pen, then all are filled over the inner half of those strokes.
void outlinedUnion(QPainter& p, const std::vector<QPainterPath>& parts, const QColor& fill,
                   const QColor& outline, double width) {
    p.setBrush(Qt::NoBrush);
    // Half of a stroke falls outside its shape and stays visible: a width of 0.45 makes a pen of
    // 0.9 and leaves an edge of 0.45.
    p.setPen(pen(outline, width * 2));
    for (const auto& part : parts) {
        p.drawPath(part);
    }
    // The fills wait until every part is stroked; filled one by one, a part would get the next
    // one's outline drawn across it.
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    for (const auto& part : parts) {
        p.drawPath(part);
    }
}

QPainterPath ellipse(QPointF centre, double rx, double ry) {
    QPainterPath path;
    path.addEllipse(centre, rx, ry);
    return path;
}

QPainterPath rect(double x, double y, double w, double h) {
    QPainterPath path;
    path.addRect(QRectF(x, y, w, h));
    return path;
}

// The parts overlap so that their fills join without an outline between them: the ring reaches x
// 8.1 and the shaft starts at 7.5, and the teeth start at y 9 inside a shaft that ends at 9.1.
void drawKey(QPainter& p) {
    outlinedUnion(p,
                  {ellipse({4.5, 8}, 3.6, 3.6), rect(7.5, 6.9, 7.5, 2.2), rect(11.5, 9, 1.4, 2.6),
                   rect(13.6, 9, 1.4, 2)},
                  QColor(0xF5, 0xC8, 0x10), QColor(0x80, 0x60, 0x00), 0.45);
    p.setPen(pen(QColor(0x80, 0x60, 0x00), 0.9));
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(3.6, 8), 1.1, 1.1);
}

void sign(QPainter& p, bool plus) {
    std::vector<QPainterPath> parts{rect(2.5, 6.3, 11, 3.4)};
    if (plus) {
        parts.push_back(rect(6.3, 2.5, 3.4, 11));
    }
    outlinedUnion(p, parts, Qt::white, QColor(0x20, 0x20, 0x20), 0.6);
}

void drawClearAll(QPainter& p) {
    // A thin light edge keeps the black mark visible on dark buttons.
    p.setPen(pen(QColor(0xF0, 0xF0, 0xF0), 0.9));
    p.setBrush(Qt::black);
    p.drawRect(QRectF(6.8, 1.5, 2.4, 8.5));
    p.drawEllipse(QPointF(8, 13), 1.4, 1.4);
    p.setPen(pen(kRed, 2.2));
    p.drawLine(QPointF(2.5, 2.5), QPointF(13.5, 13.5));
    p.drawLine(QPointF(13.5, 2.5), QPointF(2.5, 13.5));
}

void drawGlobe(QPainter& p) {
    p.setPen(pen(QColor(0x10, 0x40, 0x80), 0.8));
    p.setBrush(QColor(0x40, 0x90, 0xE0));
    p.drawEllipse(QPointF(8, 8), 6.8, 6.8);
    p.setBrush(QColor(0x30, 0xA0, 0x40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(6, 6), 2.8, 2.2);
    p.drawEllipse(QPointF(10.5, 10.5), 2.2, 2.8);
    p.setPen(pen(QColor(0xE0, 0xF0, 0xFF), 0.6));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 8), 3, 6.8);
    p.drawLine(QPointF(1.2, 8), QPointF(14.8, 8));
    p.drawLine(QPointF(8, 1.2), QPointF(8, 14.8));
}

void drawHelp(QPainter& p) {
    p.setPen(pen(QColor(0xA0, 0x80, 0x00), 0.8));
    p.setBrush(QColor(0xFF, 0xE0, 0x20));
    p.drawEllipse(QPointF(8, 8), 7, 7);
    QPainterPath q;
    q.moveTo(5.3, 6);
    q.cubicTo(5.3, 2.6, 10.9, 2.6, 10.7, 6);
    q.cubicTo(10.6, 7.8, 8, 7.8, 8, 10);
    p.setPen(pen(kRed, 2.0));
    // A painter fills an open path as if it were closed, so the brush has to be off or the hook
    // would become a solid patch.
    p.setBrush(Qt::NoBrush);
    p.drawPath(q);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(QPointF(8, 12.6), 1.2, 1.2);
}

void drawCopy(QPainter& p) {
    page(p, QRectF(0.8, 0.8, 6, 8), true);
    // the clipboard
    p.setPen(pen(QColor(0x60, 0x40, 0x10), 0.8));
    p.setBrush(QColor(0xC0, 0x90, 0x50));
    p.drawRoundedRect(QRectF(7.5, 7, 7.8, 8.5), 0.8, 0.8);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8.6, 8.6, 5.6, 6));
    p.setBrush(QColor(0x90, 0x90, 0x90));
    p.drawRect(QRectF(9.7, 6.3, 3.4, 1.8));
    bendingArrow(p, {5.5, 4}, {11.4, 11.5});
}

void drawTick(QPainter& p) {
    QPainterPath tick;
    tick.moveTo(2.5, 8.5);
    tick.lineTo(6.5, 12.5);
    tick.lineTo(13.5, 3.5);
    p.setPen(pen(QColor(0x00, 0x80, 0x00), 2.6));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

using Drawing = void (*)(QPainter&);

Drawing drawingOf(Picture picture) {
    switch (picture) {
        case Picture::NewPage:
            return drawNew;
        case Picture::OpenPage:
            return drawOpen;
        case Picture::SavePage:
            return drawSave;
        case Picture::ClosePage:
            return drawClose;
        case Picture::Key:
            return drawKey;
        case Picture::Plus:
            return [](QPainter& p) { sign(p, true); };
        case Picture::Minus:
            return [](QPainter& p) { sign(p, false); };
        case Picture::ClearAll:
            return drawClearAll;
        case Picture::Globe:
            return drawGlobe;
        case Picture::Help:
            return drawHelp;
        case Picture::CopyToClip:
            return drawCopy;
        case Picture::Tick:
            return drawTick;
    }
    // A value with no case above gets the question mark, so that draw has a function to call.
    return drawHelp;
}

// Draws a picture, made on a 16 × 16 grid, into a rectangle.
void draw(QPainter& painter, Picture picture, const QRect& rect, QIcon::Mode mode) {
    // The caller's painter gets its state back at restore. Moving comes before scaling, so the
    // offset stays in the caller's units: a 32 × 32 rectangle at (10, 20) puts grid point (8, 8)
    // at (26, 36). A rectangle that is not square stretches the picture.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(rect.topLeft());
    painter.scale(rect.width() / 16.0, rect.height() / 16.0);
    if (mode == QIcon::Disabled) {
        // Applies to each shape by itself, so overlapping shapes of a disabled picture show
        // through one another. The other modes look like Normal.
        painter.setOpacity(0.4);
    }
    drawingOf(picture)(painter);
    painter.restore();
}

// Every picture is drawn once for each size and mode it is shown in, or comes drawn by the
// build; windows, tool buttons and the window manager's icons then share that image.
const QImage& drawnPicture(Picture picture, QSize size, QIcon::Mode mode) {
    // References returned from here stay valid, since a std::map does not move its entries and
    // nothing is removed. There is no lock, so calls belong on one thread.
    static std::map<std::tuple<Picture, int, int, QIcon::Mode>, QImage> drawn;
    const auto key = std::tuple(picture, size.width(), size.height(), mode);
    auto found = drawn.find(key);
    if (found == drawn.end()) {
        QImage image;
        for (const ReadyPicture& ready : builtPictures()) {
            if (ready.picture == picture && ready.mode == mode &&
                QSize(ready.size, ready.size) == size) {
                // The image uses the given pixels in place, without a copy, so they must stay put
                // as long as the map does. A row is size * 4 bytes, 64 for a 16-pixel picture.
                image = QImage(reinterpret_cast<const uchar*>(ready.pixels), ready.size, ready.size,
                               ready.size * 4, QImage::Format_ARGB32_Premultiplied);
            }
        }
        found =
            drawn.emplace(key, image.isNull() ? renderPicture(picture, size, mode) : image).first;
    }
    return found->second;
}

// An icon that shows its picture at whatever size is asked.
class PaintedIcon : public QIconEngine {
  public:
    explicit PaintedIcon(Picture picture) : picture_(picture) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        draw(*painter, picture_, rect, mode);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        if (size.isEmpty()) {
            // An empty size would give an image that no painter can draw on, so it is kept from
            // the store.
            return {};
        }
        return QPixmap::fromImage(drawnPicture(picture_, size, mode));
    }

    QIconEngine* clone() const override { return new PaintedIcon(picture_); }

  private:
    Picture picture_;
};

}  // namespace

QImage renderPicture(Picture picture, QSize size, QIcon::Mode mode) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared first; what no shape covers stays
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter, picture, QRect(QPoint(0, 0), size), mode);
    return image;
}

std::vector<PictureKey> readyPictures() {
    std::vector<PictureKey> keys;
    // Relies on Picture's values running without gaps from NewPage to Tick; one added outside that
    // range would not be listed.
    for (int p = static_cast<int>(Picture::NewPage); p <= static_cast<int>(Picture::Tick); ++p) {
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled}) {
            keys.push_back({static_cast<Picture>(p), 16, mode});
        }
    }
    for (const int size : {32, 64, 128}) {
        keys.push_back({Picture::Key, size, QIcon::Normal});
    }
    return keys;
}

QIcon pictureIcon(Picture picture) {
    return QIcon(new PaintedIcon(picture));
}

QIcon programIcon() {
    return pictureIcon(Picture::Key);
}

}  // namespace app
