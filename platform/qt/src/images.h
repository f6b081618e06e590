// The pictures of named images: the package's files, and the desktop theme's folder icon
// with Qt's own as the fallback.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace platform {
class Image;
}

namespace platform::qt {

// The icon for `image`; a null icon for a null image or an unreadable file. Icons are made
// once per image and kept.
QIcon iconForImage(const Image* image);

// The picture that `image`'s icon draws for `mode` into a square of `size` on a device of
// `devicePixelRatio`. Made once for each image, size, ratio and mode and kept (until the
// icon theme changes), so that a list draws the same picture on every row without
// rendering it again. Null for a null image or an unreadable file.
QPixmap pixmapForImage(const Image* image, QSize size, qreal devicePixelRatio, QIcon::Mode mode);

}  // namespace platform::qt
