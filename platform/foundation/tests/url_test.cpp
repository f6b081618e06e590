// File URLs and URL texts.
#include "platform/url.h"

#include <gtest/gtest.h>

using platform::Url;

// Checks that a path survives the way into a file URL, through its text form and back, and that
// web URLs answer the same questions about their components. Paths given to fileURLWithPath are
// taken literally, while fromString demands a scheme.
TEST(Url, FileUrlFromPath) {
  Url url = Url::fileURLWithPath("/Library/Keyboard Layouts/", true);
  EXPECT_TRUE(url.isFileURL());
  EXPECT_EQ(url.path(), "/Library/Keyboard Layouts");
  EXPECT_EQ(url.appendingPathComponent("Extras.bundle").path(),
            "/Library/Keyboard Layouts/Extras.bundle");
  EXPECT_EQ(url.appendingPathComponent("G.keylayout").pathExtension(), "keylayout");
  EXPECT_EQ(url.deletingLastPathComponent().path(), "/Library");
  EXPECT_EQ(Url::fileURLWithPath("/").path(), "/");
  EXPECT_EQ(Url::fileURLWithPath("~").path().back(), '~');  // a tilde is a name here
}

TEST(Url, TextRoundTripKeepsEveryByte) {
  // A space, a percent sign, a line break and bytes outside UTF-8 can't stand raw in URL text, so
  // they must be escaped on the way out and decoded on the way back.
  const std::string names[] = {"/a b/c%d", "/caf\xC3\xA9/\xFF\xFE.keylayout", "/line\nbreak",
                               "/q\"uote's"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    Url url = Url::fileURLWithPath(name);
    auto back = Url::fromString(url.absoluteString());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->path(), name);
    EXPECT_TRUE(back->isFileURL());
  }
}

TEST(Url, OtherUrls) {
  auto web = Url::fromString("https://example.org/dl/German.keylayout?x=1");
  ASSERT_TRUE(web.has_value());
  EXPECT_FALSE(web->isFileURL());
  // The query "?x=1" must not leak into the extension or the last component.
  EXPECT_EQ(web->pathExtension(), "keylayout");
  EXPECT_EQ(web->lastPathComponent(), "German.keylayout");
  EXPECT_EQ(Url::fromString("file://localhost/tmp/x")->path(), "/tmp/x");
  EXPECT_FALSE(Url::fromString("no scheme here").has_value());
  EXPECT_FALSE(Url::fromString("/just/a/path").has_value());
}
