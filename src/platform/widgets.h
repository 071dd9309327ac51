// Small pieces that give Qt widgets the behaviour the program's windows expect.
#pragma once

#include <QFont>
#include <QPushButton>
#include <QScrollBar>

class QApplication;
class QWidget;

namespace platform {

// A push button that Enter presses too, but only while it holds the focus; it is never a
// default button.
class PushButton : public QPushButton {
    Q_OBJECT
  public:
    PushButton(const QString& text, QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The slot selector: a horizontal scroll bar whose keys move one position at a time
// (Left/Up back, Right/Down on, the page keys likewise) and Home/End to the ends.  Any
// requested position is clamped into the range, and valueChanged fires only on a real change;
// dragging the thumb fires it for every position passed.
class SlotSelector : public QScrollBar {
    Q_OBJECT
  public:
    explicit SlotSelector(QWidget* parent);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The user-interface font: "ＭＳ Ｐゴシック", 12 pixels high.
QFont uiFont();
// A font by family and pixel height.
QFont pixelFont(const QString& family, int pixels, bool bold = false);

// Sets up what every window relies on: the font substitutions for the Japanese and Arial
// faces, Qt's own Japanese texts for standard dialogs, and the classic widget style.
void prepareApplication(QApplication& app);

// Places a child at left, top, width × height in its parent's client pixels.
void place(QWidget* w, int left, int top, int width, int height);

}  // namespace platform
