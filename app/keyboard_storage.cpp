// The layout folders and their shared storage; see keyboard_storage.h.
#include "keyboard_storage.h"

#include <algorithm>
#include <numeric>

#include "platform/file_manager.h"
#include "platform/path.h"
#include "platform/process_info.h"
#include "platform/text.h"
#include "platform/user_defaults.h"

namespace {

bool extensionIs(const std::string& extension, const char* wanted) {
  return platform::text::canonicallyEqual(extension, wanted);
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
  auto items = platform::FileManager::defaultManager().contentsOfDirectory(
      folderURL, platform::kDirectoryEnumerationSkipsHiddenFiles, nullptr);
  if (!items) {
    collection.clear();
    return;
  }
  // The same order as layoutNameOrder, with each name's key computed once.
  std::vector<std::string> keys;
  keys.reserve(collection.size() + items->size());
  for (const auto& entry : collection) {
    keys.push_back(platform::text::caseInsensitiveKey(nameWithoutExtension(entry)));
  }
  for (const platform::Url& item : *items) {
    std::string name = item.lastPathComponent();
    std::string extension = platform::path::pathExtension(name);
    bool isLayout = extensionIs(extension, keylayoutExtension);
    bool isCollection = !isLayout && extensionIs(extension, bundleExtension);
    if (!isLayout && !isCollection) continue;
    std::string_view stem(name.data(), name.size() - extension.size() - 1);
    keys.push_back(platform::text::caseInsensitiveKey(stem));
    collection.push_back({std::move(name), isCollection});
  }
  std::vector<size_t> order(collection.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
  std::vector<KeyboardLayoutInformation> sorted;
  sorted.reserve(collection.size());
  for (size_t index : order) sorted.push_back(std::move(collection[index]));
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
