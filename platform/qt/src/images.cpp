// The pictures of named images; see images.h.
#include "images.h"

#include <QApplication>
#include <QStyle>
#include <cmath>
#include <map>
#include <string>
#include <tuple>

#include "platform/image.h"

namespace platform::qt {
namespace {

// By where the picture comes from: an image object may be made again for the same name.
std::string sourceKey(const Image& image) {
  return image.source() == Image::Source::SystemFolder ? std::string() : image.path();
}

}  // namespace

QIcon iconForImage(const Image* image) {
  if (image == nullptr) return {};
  static std::map<std::string, QIcon> icons;
  std::string key = sourceKey(*image);
  auto found = icons.find(key);
  if (found != icons.end()) return found->second;
  QIcon icon;
  if (image->source() == Image::Source::SystemFolder) {
    // Qt's own folder icon is read only where the theme has none.
    icon = QIcon::fromTheme("folder");
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
  } else {
    icon = QIcon(QString::fromStdString(image->path()));
  }
  icons.emplace(key, icon);
  return icon;
}

QPixmap pixmapForImage(const Image* image, QSize size, qreal devicePixelRatio, QIcon::Mode mode) {
  if (image == nullptr) return {};
  using Key = std::tuple<std::string, int, int, long, int>;
  static std::map<Key, QPixmap> pixmaps;
  // A theme's icon follows the theme, so its pictures are made again for another one.
  static QString theme;
  if (QIcon::themeName() != theme) {
    pixmaps.clear();
    theme = QIcon::themeName();
  }
  Key key{sourceKey(*image), size.width(), size.height(), std::lround(devicePixelRatio * 100),
          static_cast<int>(mode)};
  auto found = pixmaps.find(key);
  if (found != pixmaps.end()) return found->second;
  QPixmap pixmap = iconForImage(image).pixmap(size, devicePixelRatio, mode);
  pixmaps.emplace(std::move(key), pixmap);
  return pixmap;
}

}  // namespace platform::qt
