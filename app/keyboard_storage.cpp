// The layout folders and their shared storage; see keyboard_storage.h.
#include "keyboard_storage.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file_manager.h"
#include "platform/path.h"
#include "platform/process_info.h"
#include "platform/text.h"
#include "platform/user_defaults.h"

namespace {

bool extensionIs(std::string_view extension, const char* wanted) {
  return platform::text::canonicallyEqual(extension, wanted);
}

// One entry of a scan, as the sort moves and compares it: the key's first sixteen bytes,
// big-endian and zero-padded, which order most pairs of keys by themselves (byte order is
// the keys' order), and where the whole key and, for a listed item, its name lie in the
// scan's text.
struct ScanEntry {
  std::uint64_t head[2];
  std::size_t key;
  std::size_t name;  // for an entry of the list before the scan: its index there
  std::uint32_t keyLength;
  std::uint32_t nameLength;
  bool isCollection;
  bool previous;  // from the list before the scan
};

// Adds the entry whose key is the text from `keyStart` on.
void addEntry(std::vector<ScanEntry>& entries, const std::string& text, std::size_t keyStart,
              std::size_t name, std::size_t nameLength, bool isCollection, bool previous) {
  ScanEntry entry;
  entry.name = name;
  entry.nameLength = static_cast<std::uint32_t>(nameLength);
  entry.isCollection = isCollection;
  entry.previous = previous;
  entry.key = keyStart;
  entry.keyLength = static_cast<std::uint32_t>(text.size() - keyStart);
  entry.head[0] = entry.head[1] = 0;
  std::size_t length = std::min<std::size_t>(entry.keyLength, 16);
  for (std::size_t i = 0; i < length; ++i) {
    entry.head[i / 8] |= std::uint64_t{static_cast<unsigned char>(text[keyStart + i])}
                         << (56 - 8 * (i % 8));
  }
  entries.push_back(entry);
}

platform::Url homeFolderURL() {
  platform::OperatingSystemVersion version = platform::operatingSystemVersion();
  bool atLeast1012 =
      version.majorVersion != 10 ? version.majorVersion > 10 : version.minorVersion >= 12;
  if (atLeast1012) return platform::FileManager::defaultManager().homeDirectoryForCurrentUser();
  return platform::Url::fileURLWithPath(platform::homeDirectory());
}

std::shared_ptr<QFKeyboardCollection> userCollection() {
  return std::make_shared<QFKeyboardCollection>(homeFolderURL()
                                                    .appendingPathComponent(libraryFolderName)
                                                    .appendingPathComponent(layoutsFolderName));
}

std::shared_ptr<QFKeyboardCollection> uninstalledCollection() {
  std::string stored = platform::UserDefaults::standard()
                           .stringForKey(uninstalledFolderKey)
                           .value_or(defaultUninstalledPath);
  return std::make_shared<QFKeyboardCollection>(
      platform::Url::fileURLWithPath(platform::path::expandingTilde(stored), true));
}

std::shared_ptr<QFKeyboardStorage>& sharedStorage() {
  static std::shared_ptr<QFKeyboardStorage> storage;
  return storage;
}

std::optional<std::string>& systemFolderForTesting() {
  static std::optional<std::string> path;
  return path;
}

}  // namespace

std::string nameWithoutExtension(const KeyboardLayoutInformation& entry) {
  return platform::path::deletingPathExtension(entry.fileName);
}

bool layoutNameOrder(const KeyboardLayoutInformation& a, const KeyboardLayoutInformation& b) {
  return platform::text::compareCaseInsensitive(nameWithoutExtension(a), nameWithoutExtension(b)) <
         0;
}

QFKeyboardCollection::QFKeyboardCollection(platform::Url url) : folderURL(std::move(url)) {
  readFolder();
}

void QFKeyboardCollection::readFolder() {
  // Every name and key of the scan goes into one buffer, and each entry's name is made once,
  // in its final place. The buffers keep their room from one scan to the next (everything
  // runs on the main thread), so a refresh does not grow them again.
  static std::string text;
  static std::vector<ScanEntry> entries;
  text.clear();
  entries.clear();
  entries.reserve(collection.size());
  for (std::size_t index = 0; index < collection.size(); ++index) {
    std::size_t key = text.size();
    platform::text::appendCaseInsensitiveKey(nameWithoutExtension(collection[index]), text);
    addEntry(entries, text, key, index, 0, false, true);
  }
  bool listed = platform::FileManager::defaultManager().visitContentsOfDirectory(
      folderURL, platform::kDirectoryEnumerationSkipsHiddenFiles, nullptr,
      [&](std::string_view name) {
        // The extension is what follows the last dot, unless that dot starts the name.
        std::size_t dot = name.rfind('.');
        if (dot == std::string_view::npos || dot == 0) return;
        std::string_view extension = name.substr(dot + 1);
        bool isLayout = extensionIs(extension, keylayoutExtension);
        bool isCollection = !isLayout && extensionIs(extension, bundleExtension);
        if (!isLayout && !isCollection) return;
        std::size_t start = text.size();
        text.append(name);
        std::size_t key = text.size();
        platform::text::appendCaseInsensitiveKey(name.substr(0, dot), text);
        addEntry(entries, text, key, start, name.size(), isCollection, false);
      });
  if (!listed) {
    collection.clear();
    return;
  }
  // The same order as layoutNameOrder, with each name's key computed once.
  const std::string_view all(text);
  std::sort(entries.begin(), entries.end(), [&](const ScanEntry& a, const ScanEntry& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    return all.substr(a.key, a.keyLength) < all.substr(b.key, b.keyLength);
  });
  auto listedEntry = [&](const ScanEntry& entry) {
    return KeyboardLayoutInformation{std::string(all.substr(entry.name, entry.nameLength)),
                                     entry.isCollection};
  };
  if (collection.empty()) {  // as every caller hands it: filled in place, in its old room
    collection.reserve(entries.size());
    for (const ScanEntry& entry : entries) collection.push_back(listedEntry(entry));
    return;
  }
  std::vector<KeyboardLayoutInformation> sorted;
  sorted.reserve(entries.size());
  for (const ScanEntry& entry : entries) {
    sorted.push_back(entry.previous ? std::move(collection[entry.name]) : listedEntry(entry));
  }
  collection = std::move(sorted);
}

QFKeyboardStorage::QFKeyboardStorage()
    : systemKeyboards(std::make_shared<QFKeyboardCollection>(platform::Url::fileURLWithPath(
          systemFolderForTesting().value_or(systemLayoutsPath), true))),
      userKeyboards(userCollection()),
      uninstalledKeyboards(uninstalledCollection()) {}

std::shared_ptr<QFKeyboardStorage> QFKeyboardStorage::keyboardStorage() {
  auto& storage = sharedStorage();
  if (!storage) storage = std::make_shared<QFKeyboardStorage>();
  return storage;
}

void QFKeyboardStorage::resetSharedForTesting() { sharedStorage().reset(); }

void QFKeyboardStorage::setSystemFolderForTesting(std::optional<std::string> path) {
  systemFolderForTesting() = std::move(path);
}

void QFKeyboardStorage::changeUninstalledFolder(const platform::Url& url) {
  uninstalledKeyboards = std::make_shared<QFKeyboardCollection>(url);
  platform::UserDefaults::standard().setObject(url.path(), uninstalledFolderKey);
}
