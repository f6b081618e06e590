// The pictures of named images; see images.h.
#include "images.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QStyle>
#include <QStyleOption>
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

// A package file's picture as its icon would draw it into `size` device pixels: a drawing
// (SVG) fills the size, a raster picture only shrinks to it. Read in one pass at that size,
// and by the format its name gives, so that no other image plugin is loaded on the way.
// Null when the file cannot be read so.
QImage readPicture(const std::string& path, QSize size) {
  QString file = QString::fromStdString(path);
  QByteArray format = QFileInfo(file).suffix().toLower().toLatin1();
  QImageReader reader(file, format);
  reader.setAutoDetectImageFormat(false);
  QSize natural = reader.size();
  if (natural.isEmpty()) return {};
  bool drawing = format == "svg" || format == "svgz";
  if (drawing || natural.width() > size.width() || natural.height() > size.height()) {
    reader.setScaledSize(natural.scaled(size, Qt::KeepAspectRatio));
  }
  return reader.read();
}

// The picture of `image` for `mode` at `size` device-independent pixels, as its icon makes it.
QPixmap makePixmap(const Image& image, QSize size, qreal ratio, QIcon::Mode mode) {
  if (image.source() == Image::Source::File) {
    QImage picture = readPicture(image.path(), size * ratio);
    if (!picture.isNull()) {
      QPixmap pixmap = QPixmap::fromImage(std::move(picture));
      pixmap.setDevicePixelRatio(ratio);
      if (mode == QIcon::Normal) return pixmap;
      // What an icon does for the other modes, with the application's palette.
      QStyleOption option;
      option.palette = QGuiApplication::palette();
      QPixmap generated = QApplication::style()->generatedIconPixmap(mode, pixmap, &option);
      return generated.isNull() ? pixmap : generated;
    }
  }
  return iconForImage(&image).pixmap(size, ratio, mode);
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
    // Qt's own folder icon is read only where the theme has none (the test of fromTheme()
    // with a fallback, which reads the fallback before it knows).
    icon = QIcon::fromTheme("folder");
    if (icon.isNull() || icon.availableSizes().isEmpty()) {
      icon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    }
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
  QPixmap pixmap = makePixmap(*image, size, devicePixelRatio, mode);
  pixmaps.emplace(std::move(key), pixmap);
  return pixmap;
}

}  // namespace platform::qt
