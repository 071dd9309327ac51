// The program's windows as the desktop sees them: a name in the title bar and the window
// list for the windows without a caption, and a place wholly on the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace qt {

// Shows `name` in the title bar and the window list while the window's caption is empty;
// the caption itself stays empty.  Without it, the desktop would show the application name
// (text::kProgramId), which names the program only to the desktop (its window class).
void nameWhenUntitled(QWidget* window, const QString& name);

// Where a window's frame goes on a screen's available area: where it stands when it fits
// there; otherwise moved just enough to fit; a frame wider or taller than the area starts
// at the area's left or top edge, so that its title bar can be reached.
QPoint fittedPosition(const QRect& frame, const QRect& available);

// Keeps a window on the screen: each time it is shown, it stays where it stands when its
// frame fits on the available area of its screen, and is moved just enough otherwise (at a
// large scale factor the designed positions reach past small screens).  The frame is
// counted as soon as the window manager has put it around the window.
void keepOnScreen(QWidget* window);

}  // namespace qt
