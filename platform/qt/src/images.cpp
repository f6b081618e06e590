// The pictures of named images; see images.h.
#include "images.h"

#include <QApplication>
#include <QStyle>
#include <map>
#include <string>

#include "platform/image.h"

namespace platform::qt {

QIcon iconForImage(const Image* image) {
  if (image == nullptr) return {};
  // By where the picture comes from: an image object may be made again for the same name.
  static std::map<std::string, QIcon> icons;
  bool folder = image->source() == Image::Source::SystemFolder;
  std::string key = folder ? std::string() : image->path();
  auto found = icons.find(key);
  if (found != icons.end()) return found->second;
  QIcon icon;
  if (folder) {
    icon = QIcon::fromTheme("folder", QApplication::style()->standardIcon(QStyle::SP_DirIcon));
  } else {
    icon = QIcon(QString::fromStdString(image->path()));
  }
  icons.emplace(key, icon);
  return icon;
}

}  // namespace platform::qt
