// The program's pictures, drawn as vector art so they stay crisp at any pixel ratio:
// the ten tool bar pictures, the copy buttons' picture and the yellow-key program icon.
#pragma once

#include <QIcon>
#include <QImage>

#include <vector>

namespace app {

enum class Picture {
    NewPage = 0,      // a blank dog-eared page in yellow rays
    OpenPage = 1,     // the same page with lines of writing, in yellow rays
    SavePage = 2,     // a written page and a red arrow bending into a floppy disk
    ClosePage = 3,    // a sheet lying sideways, folded over, in yellow rays
    Key = 4,          // a yellow key
    Plus = 5,         // a white plus sign
    Minus = 6,        // a white minus sign
    ClearAll = 7,     // a red X over a black exclamation mark
    Globe = 8,        // a globe
    Help = 9,         // a red question mark on a yellow disc
    CopyToClip = 10,  // a written page with a red arrow bending down into a clipboard
    Tick = 11         // a green tick
};

// Icons that draw their picture once for each size and mode they are shown in.
QIcon pictureIcon(Picture picture);
QIcon programIcon();

// A picture drawn at a size in pixels, as the icons draw it.
QImage renderPicture(Picture picture, QSize size, QIcon::Mode mode = QIcon::Normal);

// A picture in one size and mode.
struct PictureKey {
    Picture picture;
    int size;  // pixels, square
    QIcon::Mode mode;
};

// What the build draws into the program (norteka_icon --pixels), so that showing the windows
// draws none of it: every picture at the tool bar's 16 pixels, enabled and disabled, and the
// program icon in the sizes Qt gives X11 window managers.
std::vector<PictureKey> readyPictures();

}  // namespace app
