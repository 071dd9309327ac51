#include "qt/widgets.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QHash>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QPainter>
#include <QPixmap>
#include <QTranslator>

#include <algorithm>
#include <utility>

namespace qt {

namespace {

const char* const kAccessibleRole = "nortekaAccessibleRole";

// Widgets that say which role they have get it; all others keep the toolkit's own.
QAccessibleInterface* roleFactory(const QString& /*className*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    const QVariant role = widget->property(kAccessibleRole);
    if (!role.isValid()) {
        return nullptr;
    }
    return new QAccessibleWidget(widget, static_cast<QAccessible::Role>(role.toInt()));
}

void applySystemWindowColours(QWidget* window) {
    const QPalette system = QApplication::palette(window);
    QPalette pal = window->palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Window, system.color(group, QPalette::Base));
        pal.setColor(group, QPalette::WindowText, system.color(group, QPalette::Text));
    }
    window->setPalette(pal);
}

// The installed face that stands for each family the program names but the system lacks;
// filled once by prepareApplication.
QHash<QString, QString>& installedFaces() {
    static QHash<QString, QString> faces;
    return faces;
}

// Brings a window's colours back in step with the desktop's palette when that changes: the
// application hears of the change first, the windows only once the event loop runs.
class SystemColourFollower : public QObject {
  public:
    explicit SystemColourFollower(QWidget* window) : QObject(window), window_(window) {
        qApp->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
            applySystemWindowColours(window_);
        }
        return false;
    }

  private:
    QWidget* window_;
};

}  // namespace

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setAutoDefault(false);
    setDefault(false);
}

void PushButton::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        click();
        return;
    }
    QPushButton::keyPressEvent(event);
}

SlotSelector::SlotSelector(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSingleStep(1);
    setPageStep(1);
    // Dragging the thumb passes through the slots one by one, each with its change event.
    setTracking(false);
    connect(this, &QAbstractSlider::sliderMoved, this, [this](int position) {
        while (value() != position) {
            setValue(value() + (position > value() ? 1 : -1));
        }
    });
}

void SlotSelector::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QScrollBar::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            triggerAction(SliderSingleStepSub);
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            triggerAction(SliderSingleStepAdd);
            break;
        case Qt::Key_PageUp:
            triggerAction(SliderPageStepSub);
            break;
        case Qt::Key_PageDown:
            triggerAction(SliderPageStepAdd);
            break;
        case Qt::Key_Home:
            triggerAction(SliderToMinimum);
            break;
        case Qt::Key_End:
            triggerAction(SliderToMaximum);
            break;
        default:
            QScrollBar::keyPressEvent(event);
            return;
    }
    event->accept();
}

QFont pixelFont(const QString& family, int pixels, bool bold) {
    QFont font(installedFaces().value(family, family));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QFont uiFont() {
    return pixelFont(QStringLiteral("ＭＳ Ｐゴシック"), 12);
}

void prepareApplication(QApplication& app) {
    // Debian has no fontconfig aliases for these faces; the IPA and Liberation fonts are
    // metric-compatible with them.
    const QStringList gothic{QStringLiteral("IPAPGothic"), QStringLiteral("IPAPゴシック"),
                             QStringLiteral("IPAGothic")};
    const std::pair<QString, QStringList> substitutions[] = {
        {QStringLiteral("ＭＳ Ｐゴシック"), gothic},
        {QStringLiteral("MS UI Gothic"), gothic},
        {QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")}}};
    // The program's fonts ask for the installed face at once: given a family it does not
    // have, Qt first searches fontconfig's fallbacks for it, anew for every size, weight and
    // script it lays out.
    const QStringList installed = QFontDatabase::families();
    const auto isInstalled = [&](const QString& face) {
        return installed.contains(face, Qt::CaseInsensitive);
    };
    for (const auto& [family, substitutes] : substitutions) {
        QFont::insertSubstitutions(family, substitutes);
        if (isInstalled(family)) {
            continue;
        }
        const auto face = std::find_if(substitutes.begin(), substitutes.end(), isInstalled);
        if (face != substitutes.end()) {
            installedFaces().insert(family, *face);
        }
    }

    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
    QApplication::setFont(uiFont());
    QAccessible::removeFactory(roleFactory);
    QAccessible::installFactory(roleFactory);
}

void useSystemWindowColours(QWidget* window) {
    applySystemWindowColours(window);
    window->setAutoFillBackground(true);
    new SystemColourFollower(window);
}

void setAccessibleRole(QWidget* widget, QAccessible::Role role) {
    widget->setProperty(kAccessibleRole, static_cast<int>(role));
}

QLabel* label(QWidget* parent, const QString& text, const QRect& box, const QColor& colour) {
    auto* l = new QLabel(text, parent);
    l->setGeometry(box);
    if (colour.isValid()) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, colour);
        l->setPalette(pal);
    }
    return l;
}

namespace {

// Qt's Wayland client (6.4) now and then crashes on a frame callback of an animated cursor,
// and the desktop's wait cursor is one (Adwaita's has dozens of frames): on Wayland the wait
// cursor is a still hourglass of the program's own, which the compositor shows as it is.
QCursor waitCursor() {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return QCursor(Qt::WaitCursor);
    }
    constexpr int kSize = 24;
    const qreal ratio = qApp->devicePixelRatio();
    QPixmap picture(QSize(kSize, kSize) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(Qt::white);
    const QPointF glass[] = {{6, 3}, {18, 3}, {13, 12}, {18, 21}, {6, 21}, {11, 12}};
    painter.drawPolygon(glass, std::size(glass));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x80, 0x60, 0x20));
    const QPointF sand[] = {{8.5, 19.5}, {15.5, 19.5}, {12, 15}};
    painter.drawPolygon(sand, std::size(sand));
    painter.end();
    return QCursor(picture, kSize / 2, kSize / 2);
}

}  // namespace

BusyCursor::BusyCursor() {
    QGuiApplication::setOverrideCursor(waitCursor());
    ++depth_;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

BusyCursor::~BusyCursor() {
    --depth_;
    QGuiApplication::restoreOverrideCursor();
}

}  // namespace qt
