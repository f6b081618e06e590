// The pictures of named images: the package's files, and the desktop theme's folder icon
// with Qt's own as the fallback.
#pragma once

#include <QIcon>

namespace platform {
class Image;
}

namespace platform::qt {

// The icon for `image`; a null icon for a null image or an unreadable file. Icons are made
// once per image and kept.
QIcon iconForImage(const Image* image);

}  // namespace platform::qt
