// File URLs and URL texts.
#include "platform/url.h"

#include <gtest/gtest.h>
#include <unistd.h>

using platform::Url;
using namespace std::string_literals;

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

TEST(Url, ParsesDroppedUrlTexts) {
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  struct Case {
    std::string text;
    std::string scheme, host, path;
    bool local;
  };
  const Case cases[] = {
      {"file:///tmp/a%20b.keylayout", "file", "", "/tmp/a b.keylayout", true},
      {"file:/tmp/short.keylayout", "file", "", "/tmp/short.keylayout", true},
      {"file://localhost/tmp/x", "file", "", "/tmp/x", true},
      {"FILE://LocalHost/tmp/x", "file", "", "/tmp/x", true},
      {std::string("file://") + host + "/tmp/own", "file", "", "/tmp/own", true},
      {"file://elsewhere.example/tmp/x.keylayout", "file", "elsewhere.example", "/tmp/x.keylayout",
       false},
      {"file://user@localhost/tmp/x", "file", "user@localhost", "/tmp/x", false},
      {"file:relative/x.keylayout", "file", "", "relative/x.keylayout", false},
      {"https://example.org/dl/G.keylayout", "https", "example.org", "/dl/G.keylayout", false},
      // Escapes become bytes, valid UTF-8 or not; an escaped "#" or "?" is part of the name.
      {"file:///tmp/%FF%FE%C3%A9.bundle", "file", "", "/tmp/\xFF\xFE\xC3\xA9.bundle", true},
      {"file:///tmp/a%23b%3Fc.keylayout", "file", "", "/tmp/a#b?c.keylayout", true},
      {"file:///tmp/line%0Abreak%22q%27.keylayout", "file", "", "/tmp/line\nbreak\"q'.keylayout",
       true},
      {"file:///tmp/raw space.keylayout", "file", "", "/tmp/raw space.keylayout", true},
      {"file:///tmp/bad%zz%4", "file", "", "/tmp/bad%zz%4", true},
      {"file:///tmp/cut.keylayout?q=1#frag", "file", "", "/tmp/cut.keylayout", true},
      {"file:///tmp/zero%00.keylayout", "file", "", "/tmp/zero\0.keylayout"s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = Url::fromString(c.text);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->path(), c.path);
    EXPECT_EQ(url->isLocalFileURL(), c.local);
  }
}

TEST(Url, OtherUrls) {
  auto web = Url::fromString("https://example.org/dl/German.keylayout?x=1");
  ASSERT_TRUE(web.has_value());
  EXPECT_FALSE(web->isFileURL());
  EXPECT_EQ(web->pathExtension(), "keylayout");
  EXPECT_EQ(web->lastPathComponent(), "German.keylayout");
  EXPECT_EQ(Url::fromString("file://localhost/tmp/x")->path(), "/tmp/x");
  EXPECT_FALSE(Url::fromString("no scheme here").has_value());
  EXPECT_FALSE(Url::fromString("/just/a/path").has_value());
}
