/*
 * Exposes the build's generated kReadyPictures table, included by macro, as a span.
 */
#include "ui/app/built_pictures.h"

namespace app {
namespace {

#include NORTEKA_READY_PICTURES

}  // namespace

std::span<const ReadyPicture> builtPictures() {
    return kReadyPictures;
}

}  // namespace app
