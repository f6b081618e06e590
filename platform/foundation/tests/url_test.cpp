// File URLs and URL texts.
#include "platform/url.h"

#include <gtest/gtest.h>
#include <unistd.h>

using platform::Url;
using namespace std::string_literals;

// Checks that a URL built from a path reads back without its trailing slash, and that the
// component calls work on that trimmed form: appending "Extras.bundle" adds one slash, and
// deleting the last component leaves "/Library".
TEST(Url, FileUrlFromPath) {
  Url url = Url::fileURLWithPath("/Library/Keyboard Layouts/", true);
  EXPECT_TRUE(url.isFileURL());
  EXPECT_EQ(url.path(), "/Library/Keyboard Layouts");
  EXPECT_EQ(url.appendingPathComponent("Extras.bundle").path(),
            "/Library/Keyboard Layouts/Extras.bundle");
  EXPECT_EQ(url.appendingPathComponent("G.keylayout").pathExtension(), "keylayout");
  EXPECT_EQ(url.deletingLastPathComponent().path(), "/Library");
  // The root is the exception to the trimming: its slash is the whole path.
  EXPECT_EQ(Url::fileURLWithPath("/").path(), "/");
  // Only the last character is compared, since a relative path is resolved against the current
  // folder, which depends on where the test runs.
  EXPECT_EQ(Url::fileURLWithPath("~").path().back(), '~');  // a tilde is a name here
}

// Writes each path out as URL text and parses it again; spaces, percent signs, quotes, a line
// break and bytes that are not UTF-8 must all survive both steps.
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
  // Zero-filled and passed one byte short, so the name ends in a null even if gethostname cuts it.
  char host[256] = {};
  ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
  struct Case {
    std::string text;
    std::string scheme, host, path;
    bool local;
  };
  // A local URL needs the file scheme, an absolute path and a host that is empty, "localhost" in
  // any case, or this machine's name; such hosts read back as "". So "file:relative/x.keylayout"
  // is not local despite its empty host, and "user@localhost" stays a foreign host. Malformed
  // escapes such as "%zz" and "%4" stay as written.
  const Case cases[] = {
      {"file:///L/a%20b.keylayout", "file", "", "/L/a b.keylayout", true},
      {"file:/L/short.keylayout", "file", "", "/L/short.keylayout", true},
      {"file://localhost/L/x", "file", "", "/L/x", true},
      {"FILE://LocalHost/L/x", "file", "", "/L/x", true},
      {std::string("file://") + host + "/L/own", "file", "", "/L/own", true},
      {"file://elsewhere.example/L/x.keylayout", "file", "elsewhere.example", "/L/x.keylayout",
       false},
      {"file://user@localhost/L/x", "file", "user@localhost", "/L/x", false},
      {"file:relative/x.keylayout", "file", "", "relative/x.keylayout", false},
      {"https://example.org/dl/G.keylayout", "https", "example.org", "/dl/G.keylayout", false},
      // Escapes become bytes, valid UTF-8 or not; an escaped "#" or "?" is part of the name.
      {"file:///L/%FF%FE%C3%A9.bundle", "file", "", "/L/\xFF\xFE\xC3\xA9.bundle", true},
      {"file:///L/a%23b%3Fc.keylayout", "file", "", "/L/a#b?c.keylayout", true},
      {"file:///L/line%0Abreak%22q%27.keylayout", "file", "", "/L/line\nbreak\"q'.keylayout",
       true},
      {"file:///L/raw space.keylayout", "file", "", "/L/raw space.keylayout", true},
      {"file:///L/bad%zz%4", "file", "", "/L/bad%zz%4", true},
      {"file:///L/cut.keylayout?q=1#frag", "file", "", "/L/cut.keylayout", true},
      {"file:///L/zero%00.keylayout", "file", "", "/L/zero\0.keylayout"s, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = Url::fromString(c.text);
    // Stops here on a failed parse, as the checks below dereference the result.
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
  // The query is no part of the path, so "?x=1" does not reach the extension or the name.
  EXPECT_EQ(web->pathExtension(), "keylayout");
  EXPECT_EQ(web->lastPathComponent(), "German.keylayout");
  EXPECT_EQ(Url::fromString("file://localhost/tmp/x")->path(), "/tmp/x");
  // Text without a scheme gives no URL, even an absolute path; a path has to go through
  // fileURLWithPath.
  EXPECT_FALSE(Url::fromString("no scheme here").has_value());
  EXPECT_FALSE(Url::fromString("/just/a/path").has_value());
}
