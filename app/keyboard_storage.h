// The application's model of its three layout folders: the layouts installed for all
// users, those installed for the current user, and the folder of uninstalled layouts that
// the user chooses. It reads folders and the stored choice; it never changes a file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/url.h"

inline constexpr const char* systemLayoutsPath = "/Library/Keyboard Layouts";
inline constexpr const char* libraryFolderName = "Library";
inline constexpr const char* layoutsFolderName = "Keyboard Layouts";
inline constexpr const char* defaultUninstalledPath = "~/Documents";
inline constexpr const char* uninstalledFolderKey = "UninstalledKeyboardLayoutsFolder";
inline constexpr const char* keylayoutExtension = "keylayout";
inline constexpr const char* bundleExtension = "bundle";

// One layout item found in a folder.
struct KeyboardLayoutInformation {
  std::string fileName;  // the exact bytes of the listing, extension included
  bool isCollection = false;
};

// The file name with its last extension removed: what the lists show and sort by.
std::string nameWithoutExtension(const KeyboardLayoutInformation& entry);

// True when `a` goes before `b`: names without extension, case-insensitively, by Unicode
// value after case folding; canonically equivalent names are equal. No tie-break.
bool layoutNameOrder(const KeyboardLayoutInformation& a, const KeyboardLayoutInformation& b);

// One layout folder and the layouts found in it at the last scan.
class QFKeyboardCollection {
 public:
  // Makes the collection for `folderURL` and scans it.
  explicit QFKeyboardCollection(platform::Url folderURL);

  // Appends the folder's layout items, then sorts the whole list in name order. A folder
  // that cannot be listed leaves the list empty. Callers empty the list first.
  void readFolder();

  const platform::Url folderURL;
  std::vector<KeyboardLayoutInformation> collection;
};

// The three layout folders of the application; one shared instance.
class QFKeyboardStorage {
 public:
  // The shared storage, created and scanned on the first call.
  static std::shared_ptr<QFKeyboardStorage> keyboardStorage();
  // Drops the shared storage so that the next keyboardStorage() creates it anew (tests only).
  static void resetSharedForTesting();
  // Makes the storages made from now on read the layouts for all users from `path` instead
  // of the system folder, which tests may not fill; none goes back to the system folder
  // (tests only).
  static void setSystemFolderForTesting(std::optional<std::string> path);

  // Builds the three collections, reading the stored uninstalled folder once.
  QFKeyboardStorage();

  // Makes `uninstalledKeyboards` a fresh scan of `url` and stores its path for the next
  // start. Cannot fail: a folder that cannot be listed is an empty list.
  void changeUninstalledFolder(const platform::Url& url);

  const std::shared_ptr<QFKeyboardCollection> systemKeyboards;
  const std::shared_ptr<QFKeyboardCollection> userKeyboards;
  std::shared_ptr<QFKeyboardCollection> uninstalledKeyboards;
};
