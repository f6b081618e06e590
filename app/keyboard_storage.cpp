// The layout folders and their shared storage; see keyboard_storage.h.
#include "keyboard_storage.h"

#include <algorithm>
#include <cstdint>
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

// One entry of a scan: where its key and, for a listed item, its name lie in the scan's
// text.
struct ScanItem {
  static constexpr std::size_t kListed = SIZE_MAX;
  std::size_t key;
  std::size_t keyLength;
  std::size_t name;
  std::size_t nameLength;
  std::size_t previous;  // its index in the list before the scan, or kListed
  bool isCollection;
};

// What the sort moves and compares: the key's first sixteen bytes, big-endian and
// zero-padded, which order most pairs of keys by themselves (byte order is the keys' order),
// and the item whose whole key decides the rest.
struct SortKey {
  std::uint64_t head[2];
  std::size_t item;
};

SortKey sortKey(std::string_view key, std::size_t item) {
  SortKey sortKey{{0, 0}, item};
  std::size_t length = std::min<std::size_t>(key.size(), 16);
  for (std::size_t i = 0; i < length; ++i) {
    sortKey.head[i / 8] |= std::uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * (i % 8));
  }
  return sortKey;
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
  // in its final place.
  std::string text;
  std::vector<ScanItem> items;
  items.reserve(collection.size());
  for (std::size_t index = 0; index < collection.size(); ++index) {
    ScanItem item{};
    item.previous = index;
    item.key = text.size();
    platform::text::appendCaseInsensitiveKey(nameWithoutExtension(collection[index]), text);
    item.keyLength = text.size() - item.key;
    items.push_back(item);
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
        ScanItem item{};
        item.previous = ScanItem::kListed;
        item.isCollection = isCollection;
        item.name = text.size();
        item.nameLength = name.size();
        text.append(name);
        item.key = text.size();
        platform::text::appendCaseInsensitiveKey(name.substr(0, dot), text);
        item.keyLength = text.size() - item.key;
        items.push_back(item);
      });
  if (!listed) {
    collection.clear();
    return;
  }
  // The same order as layoutNameOrder, with each name's key computed once.
  const std::string_view all(text);
  auto keyOf = [&](std::size_t item) { return all.substr(items[item].key, items[item].keyLength); };
  std::vector<SortKey> order;
  order.reserve(items.size());
  for (std::size_t item = 0; item < items.size(); ++item)
    order.push_back(sortKey(keyOf(item), item));
  std::sort(order.begin(), order.end(), [&](const SortKey& a, const SortKey& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    return keyOf(a.item) < keyOf(b.item);
  });
  std::vector<KeyboardLayoutInformation> sorted;
  sorted.reserve(items.size());
  for (const SortKey& key : order) {
    const ScanItem& item = items[key.item];
    if (item.previous == ScanItem::kListed) {
      sorted.push_back({std::string(all.substr(item.name, item.nameLength)), item.isCollection});
    } else {
      sorted.push_back(std::move(collection[item.previous]));
    }
  }
  collection = std::move(sorted);
}

QFKeyboardStorage::QFKeyboardStorage()
    : systemKeyboards(std::make_shared<QFKeyboardCollection>(
          platform::Url::fileURLWithPath(systemLayoutsPath, true))),
      userKeyboards(userCollection()),
      uninstalledKeyboards(uninstalledCollection()) {}

std::shared_ptr<QFKeyboardStorage> QFKeyboardStorage::keyboardStorage() {
  auto& storage = sharedStorage();
  if (!storage) storage = std::make_shared<QFKeyboardStorage>();
  return storage;
}

void QFKeyboardStorage::resetSharedForTesting() { sharedStorage().reset(); }

void QFKeyboardStorage::changeUninstalledFolder(const platform::Url& url) {
  uninstalledKeyboards = std::make_shared<QFKeyboardCollection>(url);
  platform::UserDefaults::standard().setObject(url.path(), uninstalledFolderKey);
}
