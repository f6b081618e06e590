// The layout folders over real folders in a temporary home with temporary settings.
#include "keyboard_storage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/path.h"
#include "platform/process_info.h"
#include "platform/user_defaults.h"
#include "testing/process.h"
#include "testing/temp_dir.h"

using platform::Url;
using testing_support::TempDir;
using testing_support::TemporaryHome;
using testing_support::writeFile;

namespace {

// Builds folders in temporary places, scans them through QFKeyboardCollection or QFKeyboardStorage
// and compares the resulting lists and paths, with this helper reducing a list to its names. The
// fixture gives each test its own home, current folder and pinned system version. It drops the
// shared storage before and after, because that storage is static and would carry one test's
// folders into the next. Tests that run through a table of settings or versions build a
// QFKeyboardStorage directly, since its folders are worked out when it is constructed.
std::vector<std::string> fileNames(const QFKeyboardCollection& folder) {
  std::vector<std::string> names;
  for (const auto& entry : folder.collection) names.push_back(entry.fileName);
  return names;
}

// A temporary home whose storage starts fresh; the current folder is the temporary root,
// so relative settings resolve inside it.
class StorageTest : public ::testing::Test {
 protected:
  StorageTest() {
    QFKeyboardStorage::resetSharedForTesting();
    // Major version 6 is neither 10 nor above it, so homeFolderURL asks platform::homeDirectory()
    // instead of the file manager.
    platform::setOperatingSystemVersionForTesting({6, 1, 0});  // a Linux kernel: $HOME
    char buffer[4096];
    previousFolder_ = getcwd(buffer, sizeof buffer) ? buffer : "/";
    testing_support::makeFolders(home_.root() / "cwd");
    EXPECT_EQ(chdir((home_.root() / "cwd").c_str()), 0);
  }
  // The body runs before home_ is destroyed, so the process has left the temporary root by then.
  ~StorageTest() override {
    EXPECT_EQ(chdir(previousFolder_.c_str()), 0);
    QFKeyboardStorage::resetSharedForTesting();
    platform::clearOperatingSystemVersionForTesting();
  }
  std::string cwd() const { return home_.root() / "cwd"; }

  TemporaryHome home_;
  std::string previousFolder_;
};

}  // namespace

TEST_F(StorageTest, ScanTakesOnlyLayoutItemsInNameOrder) {
  std::string dir = home_.home() + "/Documents";
  for (const char* name : {"German.keylayout", "notes.txt", ".hidden.keylayout",
                           "._German.keylayout", "Swiss.KEYLAYOUT", "Layout10.keylayout",
                           "Layout2.keylayout", "alpha.keylayout", "Beta.bundle"}) {
    writeFile(dir + "/" + name);
  }
  writeFile(dir + "/Extras.bundle/Contents/Resources/Inner.keylayout");  // never entered
  writeFile(dir + "/Extra.keylayout/Contents");                          // a folder
  writeFile(dir + "/Set.bundle");                                        // a plain file
  QFKeyboardCollection folder(Url::fileURLWithPath(dir, true));
  // Of the twelve entries eight remain. The extension must match in case, which drops
  // Swiss.KEYLAYOUT. Digits compare as characters, so Layout10 precedes Layout2, and a name that
  // begins another comes first, as Extra before Extras.
  EXPECT_EQ(fileNames(folder),
            (std::vector<std::string>{"alpha.keylayout", "Beta.bundle", "Extra.keylayout",
                                      "Extras.bundle", "German.keylayout", "Layout10.keylayout",
                                      "Layout2.keylayout", "Set.bundle"}));
  for (const auto& entry : folder.collection) {
    SCOPED_TRACE(entry.fileName);
    // The flag follows the extension alone: Set.bundle is a plain file and still counts as a
    // collection, while the folder Extra.keylayout does not.
    EXPECT_EQ(entry.isCollection, platform::path::pathExtension(entry.fileName) == "bundle");
  }
}

TEST_F(StorageTest, EqualNamesStandTogetherAndNamesKeepTheirBytes) {
  TempDir dir;
  // Greek.keylayout and GREEK.keylayout are two entries only on a case-sensitive file system; the
  // count of eight below depends on that.
  for (const char* name : {"Greek.keylayout", "Zulu.keylayout", "Greek.bundle", "a.b.keylayout",
                           "GREEK.keylayout", "bad\xFF\xFEname.keylayout", "line\nbreak.bundle"}) {
    writeFile(dir / name);
  }
  // The extension takes 10 bytes, so 245 letters bring the name to 255 bytes, the usual limit for
  // one file name on Linux.
  std::string longName = std::string(255 - 10, 'x') + ".keylayout";
  writeFile(dir / longName);
  QFKeyboardCollection folder(Url::fileURLWithPath(dir.path(), true));
  std::vector<std::string> names = fileNames(folder);
  ASSERT_EQ(names.size(), 8u);
  EXPECT_EQ(names[0], "a.b.keylayout");
  EXPECT_EQ(nameWithoutExtension(folder.collection[0]), "a.b");
  EXPECT_EQ(names[1], "bad\xFF\xFEname.keylayout");
  // The three names have equal keys and std::sort keeps no order among equals, so only their
  // shared place, positions 2 to 4, is fixed. They are sorted by bytes here before the comparison.
  std::vector<std::string> greeks(names.begin() + 2, names.begin() + 5);
  std::sort(greeks.begin(), greeks.end());
  EXPECT_EQ(greeks,
            (std::vector<std::string>{"GREEK.keylayout", "Greek.bundle", "Greek.keylayout"}));
  EXPECT_EQ(names[5], "line\nbreak.bundle");
  EXPECT_EQ(names[6], longName);
  EXPECT_EQ(names[7], "Zulu.keylayout");
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(testing_support::exists(dir / name));  // the bytes still name the item
  }
}

// Names alike in their first sixteen bytes and more, names that are the start of others,
// case and canonical variants: the scan's order is layoutNameOrder's, entries already in
// the list included.
TEST_F(StorageTest, ScanOrderIsTheNameOrderForNamesWithLongCommonStarts) {
  TempDir dir;
  std::vector<std::string> stems;
  // The second start has 21 characters, so its names tie in the 16 bytes of ScanEntry::head and
  // need the whole key. The last two starts are equal after folding and normalization, which gives
  // ties across spellings. Their literals are split because the following letter a is a hex digit
  // and would be read as part of the escape.
  for (std::string start : {"Layout", "U.S. International - ", "U.S. International - PC",
                            "Caf\xC3\xA9 Fran\xC3\xA7"
                            "ais ",
                            "CAFE\xCC\x81 FRAN\xC3\x87"
                            "AIS "}) {
    stems.push_back(start);
    for (const char* end : {"a", "B", "ab", "A b", "10", "2", "\xC3\xB8", "z"}) {
      stems.push_back(start + end);
    }
  }
  for (std::size_t i = 0; i < stems.size(); ++i) {
    writeFile(dir / (stems[i] + (i % 3 == 0 ? ".bundle" : ".keylayout")));
  }
  QFKeyboardCollection folder(Url::fileURLWithPath(dir.path(), true));
  // The constructor has already filled the list. Replacing it with two entries that are not on
  // disk sends readFolder through its merging branch, where earlier entries are moved to their
  // sorted places.
  folder.collection = {{"u.s. international - pcz.keylayout", false}, {"Aaa.bundle", true}};
  folder.readFolder();
  // Five starts with nine stems each make 45 files, and the two earlier entries are kept, so 47
  // are expected.
  ASSERT_EQ(folder.collection.size(), stems.size() + 2);
  for (std::size_t i = 1; i < folder.collection.size(); ++i) {
    SCOPED_TRACE(folder.collection[i - 1].fileName + " then " + folder.collection[i].fileName);
    // Asks that no entry belongs before its predecessor, not that each is strictly after it,
    // because equal names occur in the list.
    EXPECT_FALSE(layoutNameOrder(folder.collection[i], folder.collection[i - 1]));
  }
  EXPECT_EQ(folder.collection.front().fileName, "Aaa.bundle");
}

TEST_F(StorageTest, UnlistableFoldersGiveEmptyLists) {
  TempDir dir;
  writeFile(dir / "file.keylayout");
  for (const std::string& path : {dir / "missing", dir / "file.keylayout"}) {
    SCOPED_TRACE(path);
    QFKeyboardCollection folder(Url::fileURLWithPath(path, true));
    EXPECT_TRUE(folder.collection.empty());
  }
  // The child below runs as another user and must be able to pass through this folder; otherwise
  // it would fail here and not at the closed one.
  chmod(dir.path().c_str(), 0755);
  writeFile(dir / "closed/Hidden.keylayout");
  chmod((dir / "closed").c_str(), 0);
  std::string closed = dir / "closed";
  // Root can list a folder of mode 0, so the scan runs unprivileged in a child process, which
  // reports an empty list as exit status 0.
  auto child = testing_support::runInChild(
      [&] {
        QFKeyboardCollection folder(Url::fileURLWithPath(closed, true));
        return folder.collection.empty() ? 0 : 1;
      },
      testing_support::unprivileged());
  EXPECT_EQ(child.status, 0) << child.err;

  QFKeyboardCollection folder(Url::fileURLWithPath(dir.path(), true));
  // A successful scan would keep this entry, so an empty list afterwards shows that a failed
  // listing clears what was there before.
  folder.collection.push_back({"stale.keylayout", false});
  testing_support::removeTree(dir.path());
  folder.readFolder();
  EXPECT_TRUE(folder.collection.empty());
}

TEST_F(StorageTest, NameOrderPredicate) {
  auto entry = [](const char* name) { return KeyboardLayoutInformation{name, false}; };
  EXPECT_TRUE(layoutNameOrder(entry("Layout10.keylayout"), entry("Layout2.keylayout")));
  EXPECT_TRUE(layoutNameOrder(entry("alpha.keylayout"), entry("Beta.bundle")));
  // False in both directions means the two are equal: the extension takes no part in the order.
  EXPECT_FALSE(layoutNameOrder(entry("Greek.keylayout"), entry("Greek.bundle")));
  EXPECT_FALSE(layoutNameOrder(entry("Greek.bundle"), entry("Greek.keylayout")));
}

TEST_F(StorageTest, FoldersOfTheStorage) {
  writeFile(home_.home() + "/Library/Keyboard Layouts/Mine.keylayout");
  writeFile(home_.home() + "/Documents/Stored.bundle/x");
  auto storage = QFKeyboardStorage::keyboardStorage();
  EXPECT_EQ(storage, QFKeyboardStorage::keyboardStorage());  // created once
  // Only the path is checked, since the contents of this folder belong to the machine that runs
  // the test.
  EXPECT_EQ(storage->systemKeyboards->folderURL.path(), "/Library/Keyboard Layouts");
  EXPECT_EQ(storage->userKeyboards->folderURL.path(), home_.home() + "/Library/Keyboard Layouts");
  EXPECT_EQ(fileNames(*storage->userKeyboards), std::vector<std::string>{"Mine.keylayout"});
  // Nothing is stored in the fresh home, so this is the default ~/Documents with its tilde
  // expanded.
  EXPECT_EQ(storage->uninstalledKeyboards->folderURL.path(), home_.home() + "/Documents");
  EXPECT_EQ(fileNames(*storage->uninstalledKeyboards), std::vector<std::string>{"Stored.bundle"});
}

TEST_F(StorageTest, StoredUninstalledFolder) {
  // Relative entries are expected under the current folder, which is why the fixture moves into a
  // folder of its own: Layouts becomes cwd() + "/Layouts".
  struct Case {
    std::optional<std::string> stored;
    std::string expected;
  } cases[] = {
      {std::nullopt, home_.home() + "/Documents"},
      {"~/Layouts", home_.home() + "/Layouts"},
      {"", cwd()},
      {"Layouts", cwd() + "/Layouts"},
      {"/elsewhere/My Layouts", "/elsewhere/My Layouts"},
      {"~root", "/root"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(absent)"));
    std::string file = home_.configFolder() + "/org.tolvane.Quillfold.conf";
    // Removing the file and then resetting the settings object keeps one case's value from
    // reaching the next, which matters most for the absent case.
    testing_support::removeTree(file);
    platform::UserDefaults::resetStandardForTesting();
    if (c.stored) platform::UserDefaults::standard().setObject(*c.stored, uninstalledFolderKey);
    // A second reset makes the storage read the value through a new settings object, as a new
    // start would, and not through the one that set it.
    platform::UserDefaults::resetStandardForTesting();
    QFKeyboardStorage storage;
    EXPECT_EQ(storage.uninstalledKeyboards->folderURL.path(), c.expected);
  }
}

TEST_F(StorageTest, ChangingTheUninstalledFolderIsStoredForTheNextStart) {
  TempDir chosen;
  writeFile(chosen / "My Layouts/New.keylayout");
  auto storage = QFKeyboardStorage::keyboardStorage();
  // Holding the old collection keeps its memory in use, so the new one cannot get the same address
  // and the pointer comparison below is meaningful.
  auto before = storage->uninstalledKeyboards;
  auto system = storage->systemKeyboards;
  storage->changeUninstalledFolder(Url::fileURLWithPath(chosen / "My Layouts/", true));
  EXPECT_NE(storage->uninstalledKeyboards, before);
  EXPECT_EQ(storage->systemKeyboards, system);
  EXPECT_EQ(fileNames(*storage->uninstalledKeyboards), std::vector<std::string>{"New.keylayout"});
  // The folder was given with a trailing slash; the stored path has none.
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(uninstalledFolderKey),
            chosen / "My Layouts");

  // A folder that cannot be listed is stored all the same.
  storage->changeUninstalledFolder(Url::fileURLWithPath(chosen / "gone", true));
  EXPECT_TRUE(storage->uninstalledKeyboards->collection.empty());
  // Both resets are needed to imitate a restart: the first drops the settings object, the second
  // the storage that already holds the new folder.
  platform::UserDefaults::resetStandardForTesting();
  QFKeyboardStorage::resetSharedForTesting();
  EXPECT_EQ(QFKeyboardStorage::keyboardStorage()->uninstalledKeyboards->folderURL.path(),
            chosen / "gone");
}

TEST_F(StorageTest, ChoiceSurvivesAnUnwritableSettingsFile) {
  // A folder in the file's place: the settings can be neither read nor written.
  testing_support::makeFolders(home_.configFolder() + "/org.tolvane.Quillfold.conf");
  auto storage = QFKeyboardStorage::keyboardStorage();
  EXPECT_EQ(storage->uninstalledKeyboards->folderURL.path(), home_.home() + "/Documents");
  storage->changeUninstalledFolder(Url::fileURLWithPath("/chosen", true));
  // The choice must still be readable from the running settings object, although it cannot reach
  // the disk.
  EXPECT_EQ(platform::UserDefaults::standard().stringForKey(uninstalledFolderKey), "/chosen");
}

TEST_F(StorageTest, HomeFolderByOperatingSystemVersion) {
  // $HOME and the user database differ here, which tells the two sources apart.
  std::string database = platform::path::homeOfCurrentUser();
  ASSERT_NE(database, home_.home());
  // The minor version counts only when the major is 10: 10.11 stays below the limit and 10.12
  // reaches it, 11.0 passes despite its minor 0, and 9.99 fails despite its 99.
  struct Case {
    platform::OperatingSystemVersion version;
    bool fromDatabase;
  } cases[] = {{{10, 11, 6}, false}, {{10, 12, 0}, true}, {{10, 12, 9}, true}, {{10, 13, 0}, true},
               {{11, 0, 0}, true},   {{9, 99, 0}, false}, {{6, 1, 0}, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.version.majorVersion) + "." +
                 std::to_string(c.version.minorVersion));
    platform::setOperatingSystemVersionForTesting(c.version);
    QFKeyboardStorage storage;
    EXPECT_EQ(storage.userKeyboards->folderURL.path(),
              (c.fromDatabase ? database : home_.home()) + "/Library/Keyboard Layouts");
  }
}

TEST_F(StorageTest, EmptyHomeFallsBackToTheUserDatabase) {
  testing_support::ScopedEnv noHome("HOME", "");
  // With this version the home comes from platform::homeDirectory(), so the fallback checked here
  // is that function's and not the file manager's.
  platform::setOperatingSystemVersionForTesting({6, 1, 0});
  QFKeyboardStorage storage;
  EXPECT_EQ(storage.userKeyboards->folderURL.path(),
            platform::path::homeOfCurrentUser() + "/Library/Keyboard Layouts");
}
