/*
 * Builds a modal box of fixed size, with its labels and button placed by pixel, and opens the home
 * page when its address is clicked. The constructor makes the dialog an event filter on Label5,
 * since a plain label reports no clicks. eventFilter recognises the click and runs Label5Click,
 * which passes kHomePage to the desktop.
 */
#include "ui/app/about.h"

#include "core/text/program_name.h"
#include "qt/widgets.h"
#include "ui/app/artwork.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace app {

TAboutBox::TAboutBox(const qt::Desktop& desktop) : desktop_(desktop) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    setWindowTitle(QStringLiteral("バージョン情報"));
    setFixedSize(335, 196);
    move(250, 168);
    setModal(true);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(qt::uiFont());
    // The background is a fixed dark green whatever the desktop's palette, so the labels below are
    // given light colours of their own.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x00, 0x40, 0x00));
    setPalette(pal);
    setAutoFillBackground(true);

    const QFont arial = qt::pixelFont(QStringLiteral("Arial"), 13, true);
    const QColor aqua(0x00, 0xFF, 0xFF);
    Label1 = label(QString::fromUtf8(text::kProgramName), {101, 16, 142, 19}, Qt::yellow,
                   qt::pixelFont(QStringLiteral("MS UI Gothic"), 19, true));
    Label2 =
        label(QStringLiteral("Version 0.1"), {136, 40, 70, 16}, QColor(0xFF, 0x80, 0xFF), arial);
    Label3 = label(QStringLiteral("norteka developers"), {96, 64, 140, 16}, aqua, arial);
    Label4 =
        label(QStringLiteral("このソフトは(勿論)フリーウェアです...が、気に入ったらホームページに"
                             "設置してある掲示板にでも書き込んでください。"),
              {21, 88, 297, 41}, Qt::white, qt::uiFont());
    Label4->setWordWrap(true);
    Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label6 = label(QStringLiteral("ホームページ:"), {16, 136, 71, 12}, QColor(0xC0, 0xC0, 0xC0),
                   qt::uiFont());
    QFont underlined = qt::uiFont();
    underlined.setUnderline(true);
    Label5 = label(kHomePage, {105, 136, 213, 12}, aqua, underlined);
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->installEventFilter(this);

    BitBtn1 = new QPushButton(pictureIcon(Picture::Tick), QStringLiteral("OK"), this);
    BitBtn1->setGeometry({128, 168, 75, 25});
    BitBtn1->setDefault(true);
    connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    // Read from the labels, so this has to stay after they are made; a screen reader then gets
    // name and version together.
    setAccessibleDescription(Label1->text() + QLatin1Char(' ') + Label2->text());
}

QLabel* TAboutBox::label(const QString& text, QRect place, const QColor& colour,
                         const QFont& font) {
    QLabel* l = qt::label(this, text, place, colour);
    l->setFont(font);
    return l;
}

void TAboutBox::Label5Click() {
    desktop_.shellOpen(kHomePage);
}

void TAboutBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();  // Esc does nothing here: only OK and the close box close the box
        return;
    }
    QDialog::keyPressEvent(event);
}

// A click counts on release, and Qt sends the release to the label that got the press even when
// the pointer has left it, so the position is checked. The label is 213 by 12 pixels: a release at
// (100, 5) opens the page, one at (100, 20) does not.
bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label5 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        Label5->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        qt::runHandler(desktop_, this, [this] { Label5Click(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace app
