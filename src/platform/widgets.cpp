/*
 * Adjusts Qt widgets to the program's keyboard handling and sets the application's look. The two
 * widget classes intercept the keys they treat specially and leave the others to their Qt base.
 * prepareApplication needs an existing QApplication and should run before windows are built, so
 * that they start with its font, style and translations.
 */
#include "platform/widgets.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QStyleFactory>
#include <QTranslator>

namespace platform {

PushButton::PushButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    // Inside a QDialog, Qt makes push buttons auto-default, which would let Enter in another field
    // press one.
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
    // With tracking off, a drag moves only the slider position, and this loop brings the value
    // after it. Going from 2 to 5 sets 3, 4 and 5, so valueChanged fires three times.
    connect(this, &QAbstractSlider::sliderMoved, this, [this](int position) {
        while (value() != position) {
            setValue(value() + (position > value() ? 1 : -1));
        }
    });
}

void SlotSelector::keyPressEvent(QKeyEvent* event) {
    // Keypad arrows carry KeypadModifier, so it alone does not send a key to the base class.
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QScrollBar::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            // triggerAction keeps the value in range, so stepping back from the minimum changes
            // nothing.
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
    QFont font(family);
    // A pixel size, unlike a point size, does not vary with the screen's DPI, so text keeps its
    // proportion to the pixel positions given to place.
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
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("MS UI Gothic"), gothic);
    QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans")});

    // installTranslator does not take ownership; the application as parent keeps the translator
    // alive.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ja"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(translator);
    }
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Windows"))) {
        QApplication::setStyle(style);
    }
    QApplication::setFont(uiFont());
}

void place(QWidget* w, int left, int top, int width, int height) {
    w->setGeometry(left, top, width, height);
}

}  // namespace platform
