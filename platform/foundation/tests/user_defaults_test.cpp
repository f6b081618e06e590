// The user defaults over a real settings file in a temporary settings folder.
#include "platform/user_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/temp_dir.h"

using platform::UserDefaults;
using testing_support::TemporaryHome;

// Checks that settings survive in a real file and that odd or damaged files are tolerated. Each
// test creates its TemporaryHome before it touches UserDefaults::standard(), so that the settings
// file lies in the temporary folder. The standard object is shared, and resetting it stands for a
// new start of the program.
TEST(UserDefaults, AbsentKeyThenPersistsForTheNextStart) {
  TemporaryHome home;
  EXPECT_FALSE(UserDefaults::standard().stringForKey("Key").has_value());
  UserDefaults::standard().setObject("/some/where", "Key");
  EXPECT_EQ(UserDefaults::standard().stringForKey("Key"), "/some/where");
  // Without the reset, the next read could be answered from memory and would prove nothing about
  // the file.
  UserDefaults::resetStandardForTesting();
  EXPECT_EQ(UserDefaults::standard().stringForKey("Key"), "/some/where");
  EXPECT_TRUE(testing_support::exists(home.configFolder() + "/org.tolvane.Quillfold.conf"));
}

TEST(UserDefaults, KeepsBytesThatAreNotUtf8) {
  TemporaryHome home;
  // Line breaks, "=" and ";" have a meaning in a settings file of "Key=value" lines, so they must
  // be escaped there to come back unchanged.
  const std::string values[] = {"/caf\xC3\xA9", "/bad\xFF\xFE", "/line\nbreak", "", "a=b;c"};
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    UserDefaults::standard().setObject(value, "Key");
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(UserDefaults::standard().stringForKey("Key"), value);
  }
}

TEST(UserDefaults, NumberReadsAsText) {
  TemporaryHome home;
  // The file is written before the first use of standard() in this test, so the value can only
  // come from disk.
  testing_support::writeFile(home.configFolder() + "/org.tolvane.Quillfold.conf",
                             "[General]\nKey=42\n");
  EXPECT_EQ(UserDefaults::standard().stringForKey("Key"), "42");
}

TEST(UserDefaults, CorruptFileReadsAsEmpty) {
  TemporaryHome home;
  // The length is given because the text starts with a NUL byte; taken as a C string it would be
  // empty.
  testing_support::writeFile(home.configFolder() + "/org.tolvane.Quillfold.conf",
                             std::string("\x00\xFF[[[\n=\n\x01", 9));
  EXPECT_FALSE(UserDefaults::standard().stringForKey("UninstalledKeyboardLayoutsFolder"));
  // A damaged file must not stop later writes from being readable.
  UserDefaults::standard().setObject("/chosen", "Key");
  EXPECT_EQ(UserDefaults::standard().stringForKey("Key"), "/chosen");
}

TEST(UserDefaults, UnwritableFileKeepsTheChoiceInThisProcess) {
  TemporaryHome home;
  // A folder where the file should be: no user, root included, can write the file.
  testing_support::makeFolders(home.configFolder() + "/org.tolvane.Quillfold.conf");
  // There is no reset between the write and the read here, since the value can live only in
  // memory.
  UserDefaults::standard().setObject("/chosen", "Key");
  EXPECT_EQ(UserDefaults::standard().stringForKey("Key"), "/chosen");
}
