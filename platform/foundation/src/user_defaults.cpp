// The user defaults on Qt's settings file (INI), which does the format, the locking and
// the atomic replace; see user_defaults.h.
#include "platform/user_defaults.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <cstdlib>

#include "platform/bundle.h"
#include "platform/path.h"

namespace platform {
namespace {

// Stores string settings by key in an INI file, one for each domain, under XDG_CONFIG_HOME or,
// where that is unset or not an absolute path, under .config in the home folder. setObject()
// writes through QSettings and syncs at once; stringForKey() reads back text or raw bytes.
// standard() makes the shared store at first use, and resetting it destroys that object, so
// references taken before must not be used again.
std::string settingsFilePath(const std::string& domain) {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string folder = (config != nullptr && config[0] == '/')
                           ? std::string(config)
                           : path::appendingPathComponent(path::homeFromEnvironment(), ".config");
  return path::appendingPathComponent(folder, domain + ".conf");
}

QString qtKey(std::string_view key) {
  return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

std::unique_ptr<UserDefaults>& standardStore() {
  static std::unique_ptr<UserDefaults> store;
  return store;
}

}  // namespace

struct UserDefaults::Store {
  explicit Store(const std::string& file)
      : settings(QString::fromLocal8Bit(file.c_str()), QSettings::IniFormat) {}
  QSettings settings;
};

UserDefaults::UserDefaults(std::string domain)
    : store_(std::make_unique<Store>(settingsFilePath(domain))) {}

// Defined here because the unique_ptr needs the complete Store to delete it.
UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
  auto& store = standardStore();
  if (!store) store = std::make_unique<UserDefaults>(Bundle::kIdentifier);
  return *store;
}

void UserDefaults::resetStandardForTesting() { standardStore().reset(); }

std::optional<std::string> UserDefaults::stringForKey(std::string_view key) const {
  QVariant value = store_->settings.value(qtKey(key));
  // A missing key gives an invalid value and lands in the default, as does a list. Numbers and
  // booleans come back as text, such as “true”.
  switch (value.typeId()) {
    case QMetaType::QByteArray: {
      QByteArray bytes = value.toByteArray();
      return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool: {
      QByteArray text = value.toString().toUtf8();
      return std::string(text.constData(), static_cast<size_t>(text.size()));
    }
    default:
      return std::nullopt;
  }
}

void UserDefaults::setObject(std::string_view value, std::string_view key) {
  QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
  // fromUtf8() puts U+FFFD in place of bad bytes, so the byte FF would come back as EF BF BD and
  // fail the comparison below.
  QString text = QString::fromUtf8(bytes);
  // Text that is not valid UTF-8 is kept as bytes, so that a path names the same item.
  if (text.toUtf8() == bytes) {
    store_->settings.setValue(qtKey(key), text);
  } else {
    store_->settings.setValue(qtKey(key), bytes);
  }
  // Without this the change would reach the file only when Qt syncs later.
  store_->settings.sync();
}

}  // namespace platform
