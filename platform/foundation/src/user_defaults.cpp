// The user defaults on Qt's settings class, which does the locking and the atomic replace,
// with a file format of our own; see user_defaults.h.
//
// Qt's INI format reads a hand-written value its own way (a comma makes a list, a ";"
// starts a comment, a backslash escapes), so a path typed into the file would not be the
// path read. Here a value is read as written, and only what could not be read back that
// way is written in quotes with escapes.
#include "platform/user_defaults.h"

#include <QByteArray>
#include <QIODevice>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <cstdlib>

#include <unicode/utf8.h>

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

QByteArray trimmed(QByteArray text) {
  qsizetype start = 0;
  qsizetype end = text.size();
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (start < end && blank(text[start])) ++start;
  while (end > start && blank(text[end - 1])) --end;
  return text.mid(start, end - start);
}

bool isQuoted(const QByteArray& value) {
  return value.size() >= 2 && value.startsWith('"') && value.endsWith('"');
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The text between the quotes, its escapes resolved; a backslash before anything else
// stays as written.
QByteArray unquoted(const QByteArray& value) {
  QByteArray out;
  const qsizetype end = value.size() - 1;
  for (qsizetype i = 1; i < end; ++i) {
    char c = value[i];
    if (c != '\\' || i + 1 >= end) {
      out.append(c);
      continue;
    }
    char next = value[i + 1];
    int high = i + 3 < end ? hexValue(value[i + 2]) : -1;
    int low = i + 3 < end ? hexValue(value[i + 3]) : -1;
    if (next == '\\' || next == '"') {
      out.append(next);
    } else if (next == 'n' || next == 'r' || next == 't') {
      out.append(next == 'n' ? '\n' : next == 'r' ? '\r' : '\t');
    } else if (next == 'x' && high >= 0 && low >= 0) {
      out.append(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      out.append(c);
      continue;
    }
    ++i;
  }
  return out;
}

// Calls `each` with every run of `value` that is valid UTF-8 (true) or not (false).
template <typename Each>
void forEachUtf8Run(const QByteArray& value, Each each) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(value.constData());
  const auto length = static_cast<int32_t>(value.size());
  for (int32_t i = 0; i < length;) {
    const int32_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    each(value.mid(start, i - start), c >= 0);
  }
}

// Whether `value`, written as it is, reads back the same; bytes that are not UTF-8 are
// not written plain either, as an editor may not keep them.
bool standsPlain(const QByteArray& value) {
  if (value != trimmed(value) || isQuoted(value)) return false;
  bool plain = true;
  forEachUtf8Run(value, [&](const QByteArray& run, bool valid) {
    const auto c = static_cast<unsigned char>(run[0]);
    plain = plain && valid && c >= 0x20 && c != 0x7F;
  });
  return plain;
}

QByteArray quoted(const QByteArray& value) {
  QByteArray out("\"");
  forEachUtf8Run(value, [&](const QByteArray& run, bool valid) {
    for (char byte : run) {
      const auto c = static_cast<unsigned char>(byte);
      if (c == '\\' || c == '"') {
        out.append('\\').append(byte);
      } else if (c == '\n' || c == '\r' || c == '\t') {
        out.append('\\').append(c == '\n' ? 'n' : c == '\r' ? 'r' : 't');
      } else if (!valid || c < 0x20 || c == 0x7F) {
        out.append("\\x").append(QByteArray::number(c, 16).rightJustified(2, '0'));
      } else {
        out.append(byte);
      }
    }
  });
  return out.append('"');
}

// One "key=value" a line. Blank lines and lines that begin with "#" or ";" are comments;
// "[name]" begins a section, whose keys are "name/key" ("General" is the top level).
// Keys and values lose the blanks around them; nothing else of a value is interpreted
// unless it is wholly in double quotes.
bool readSettings(QIODevice& device, QSettings::SettingsMap& map) {
  QByteArray section;
  const QByteArray all = device.readAll();
  qsizetype start = all.startsWith("\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark
  while (start < all.size()) {
    qsizetype end = all.indexOf('\n', start);
    if (end < 0) end = all.size();
    const QByteArray line = trimmed(all.mid(start, end - start));
    start = end + 1;
    if (line.isEmpty() || line.startsWith('#') || line.startsWith(';')) continue;
    if (line.startsWith('[') && line.endsWith(']')) {
      section = trimmed(line.mid(1, line.size() - 2));
      if (section == "General") section.clear();
      continue;
    }
    const qsizetype equals = line.indexOf('=');
    if (equals <= 0) continue;
    const QByteArray key = trimmed(line.left(equals));
    if (key.isEmpty()) continue;
    QByteArray value = trimmed(line.mid(equals + 1));
    if (isQuoted(value)) value = unquoted(value);
    map.insert(QString::fromUtf8(section.isEmpty() ? key : section + '/' + key), value);
  }
  return true;
}

QByteArray bytesOf(const QVariant& value) {
  return value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
}

// Top-level keys first, then each section's under its name.
bool writeSettings(QIODevice& device, const QSettings::SettingsMap& map) {
  QByteArray text;
  QByteArray section;
  for (bool sections : {false, true}) {
    for (auto entry = map.begin(); entry != map.end(); ++entry) {
      QByteArray key = entry.key().toUtf8();
      const qsizetype slash = key.indexOf('/');
      if ((slash >= 0) != sections) continue;
      if (sections) {
        if (key.left(slash) != section) {
          section = key.left(slash);
          text.append('[').append(section).append("]\n");
        }
        key = key.mid(slash + 1);
      }
      const QByteArray value = bytesOf(entry.value());
      text.append(key).append('=').append(standsPlain(value) ? value : quoted(value)).append('\n');
    }
  }
  return device.write(text) == text.size();
}

QSettings::Format settingsFormat() {
  static const QSettings::Format format =
      QSettings::registerFormat("conf", readSettings, writeSettings, Qt::CaseSensitive);
  return format;
}

}  // namespace

struct UserDefaults::Store {
  explicit Store(const std::string& file)
      : settings(QString::fromLocal8Bit(file.c_str()), settingsFormat()) {}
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
  if (!value.isValid()) return std::nullopt;
  // Every value of the file is text; a number reads as its text.
  QByteArray bytes = bytesOf(value);
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void UserDefaults::setObject(std::string_view value, std::string_view key) {
  // Kept as bytes, so that a path that is not valid UTF-8 names the same item.
  store_->settings.setValue(qtKey(key),
                            QByteArray(value.data(), static_cast<qsizetype>(value.size())));
  store_->settings.sync();
}

}  // namespace platform
