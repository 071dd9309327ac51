// The pictures the build draws into the program (norteka_icon --pixels), which the icons
// show rather than draw them again.  artwork.cpp is compiled once, for the program's windows
// and for the icon tool that draws those very pictures: each defines builtPictures, the
// windows with the build's pictures (built_pictures.cpp), the tool with none.
#pragma once

#include "ui/app/artwork.h"

#include <QIcon>

#include <cstdint>
#include <span>

namespace app {

// A picture as the build drew it.
struct ReadyPicture {
    Picture picture;
    int size;
    QIcon::Mode mode;
    const std::uint32_t* pixels;  // premultiplied ARGB, row by row
};

std::span<const ReadyPicture> builtPictures();

}  // namespace app
