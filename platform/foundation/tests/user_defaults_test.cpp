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

// What the application writes comes back the same, and a plain path stays plain in the
// file, so that whoever edits it by hand sees the value as it is.
TEST(UserDefaults, KeepsWhatItWrites) {
  TemporaryHome home;
  const std::string file = home.configFolder() + "/org.tolvane.Quillfold.conf";
  const std::string values[] = {
      "/caf\xC3\xA9",
      "/bad\xFF\xFE",
      "/line\nbreak",
      "/cr\rlf",
      "",
      "a=b;c",
      "/home/me/Layouts, old",
      "/back\\slash",
      "\"/in quotes\"",
      "\"",
      " /padded\t",
      "/tab\there",
      "# not a comment",
      "[not a section]",
      std::string("/nul\0byte", 9),
      "\\x41",
  };
  for (const auto& value : values) {
    SCOPED_TRACE(value);
    UserDefaults::standard().setObject(value, "Key");
    UserDefaults::resetStandardForTesting();
    EXPECT_EQ(UserDefaults::standard().stringForKey("Key"), value);
  }
  UserDefaults::standard().setObject("/home/me/Layouts, old; \\ \"x\"", "Key");
  EXPECT_EQ(testing_support::readFile(file).value_or(""), "Key=/home/me/Layouts, old; \\ \"x\"\n");
}

// A value written by hand reads as written; only a value wholly in double quotes is read
// with the escapes that the application itself uses for what cannot stand plain.
TEST(UserDefaults, ReadsAHandWrittenValueAsWritten) {
  struct Case {
    const char* line;
    const char* value;
  } cases[] = {
      {"Key=/home/me/Layouts, old", "/home/me/Layouts, old"},
      {"Key=/tmp/a;b", "/tmp/a;b"},
      {"Key=/tmp/back\\slash\\n", "/tmp/back\\slash\\n"},
      {"Key=C:\\\\x", "C:\\\\x"},
      {"  Key \t= /spaced around \r", "/spaced around"},
      {"Key=/caf\xC3\xA9", "/caf\xC3\xA9"},
      {"Key=/a \"b\" c", "/a \"b\" c"},
      {"Key=~/Layouts # not a comment", "~/Layouts # not a comment"},
      {"Key=", ""},
      {"Key=\"/in quotes, kept\"", "/in quotes, kept"},
      {"Key=\"/esc\\\\aped \\\"q\\\" \\x41\\z\"", "/esc\\aped \"q\" A\\z"},
  };
  for (const auto& c : cases) {
    for (const char* before : {"", "[General]\r\n# a comment\n; another\n\n"}) {
      SCOPED_TRACE(std::string(before) + c.line);
      TemporaryHome home;
      testing_support::writeFile(home.configFolder() + "/org.tolvane.Quillfold.conf",
                                 std::string(before) + "Other=1\n" + c.line + "\n");
      EXPECT_EQ(UserDefaults::standard().stringForKey("Key"), c.value);
      EXPECT_EQ(UserDefaults::standard().stringForKey("Other"), "1");
    }
  }
}

TEST(UserDefaults, KeysOfOtherSectionsAreNotTheApplications) {
  TemporaryHome home;
  testing_support::writeFile(home.configFolder() + "/org.tolvane.Quillfold.conf",
                             "[Elsewhere]\nKey=/other\n[General]\nKept=1\n");
  EXPECT_FALSE(UserDefaults::standard().stringForKey("Key"));
  UserDefaults::standard().setObject("/mine", "Key");
  UserDefaults::resetStandardForTesting();
  EXPECT_EQ(UserDefaults::standard().stringForKey("Key"), "/mine");
  EXPECT_EQ(UserDefaults::standard().stringForKey("Kept"), "1");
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
