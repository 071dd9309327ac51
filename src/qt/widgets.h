// Small pieces shared by the program's windows: buttons that Enter presses only while they
// hold the focus, the slot selector, the fonts, the system window colours, the window roles
// for screen readers, the busy cursor and the placing of controls.
#pragma once

#include <QAccessible>
#include <QFont>
#include <QPushButton>
#include <QScrollBar>

#include <atomic>

class QApplication;
class QColor;
class QLabel;
class QRect;
class QWidget;

namespace qt {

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
// A font by family and pixel height.  For a family the system lacks it is its installed
// substitute (see prepareApplication).
QFont pixelFont(const QString& family, int pixels, bool bold = false);

// Sets up what every window relies on: the font substitutions for the Japanese and Arial
// faces (looked up once among the installed faces), Qt's own Japanese texts for standard
// dialogs, and the window roles screen readers announce.  The widget style and the palette
// stay the desktop's.
void prepareApplication(QApplication& app);

// Gives a window the system window colour: the palette's base colour as its background
// (white in the standard scheme), shared by its labels, with their text in the palette's text
// colour (black in the standard scheme).  Follows the desktop when its palette changes, so the
// window stays readable under dark colour schemes; buttons and fields keep their own colours.
void useSystemWindowColours(QWidget* window);

// The role a screen reader announces for a widget where the toolkit's would mislead: the main
// window is a frame, the small windows over it are dialogs, the row of tool buttons is a tool
// bar.  Call it before a window gets its title.
void setAccessibleRole(QWidget* widget, QAccessible::Role role);

// A label of a window at box (its client pixels), its text in colour when one is given.
QLabel* label(QWidget* parent, const QString& text, const QRect& box, const QColor& colour);

// The wait cursor over all of the program's windows while it lives, for a step that keeps the
// program from answering for a noticeable moment: deriving a key for a new password, reading
// or writing a record file (writing may wait seconds for another program's lock); also for
// the entry window's password check, which runs on a thread of its own while the windows go
// on answering.  Questions and error boxes come with the usual cursor: a BusyCursor covers
// the step alone.
//
// The constructor lets the event loop run once, without user input, before the step blocks:
// an X11 server gets the new cursor at once, but a Wayland compositor only when the event
// loop sends the program's pending requests, which would otherwise be after the step, when
// the cursor is back.  Keys and clicks wait until the step is done; what the window system
// sends on its own (repaints, activation) is handled then.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

    // Whether a busy cursor is shown now; safe to ask from any thread.
    static bool shown() { return depth_.load() > 0; }

  private:
    static inline std::atomic<int> depth_{0};
};

}  // namespace qt
