// The pasteboard of a drag and the dragging items read from it: URLs go out as a
// text/uri-list that other programs read, and a list that other programs wrote, however
// odd, comes back as one URL item per URI, in order.
#include <gtest/gtest.h>

#include "platform/dragging.h"

using namespace platform;

namespace {

// The URLs that an enumeration with the class of URLs yields, as texts.
std::vector<std::string> urlItems(const DraggingInfo& info) {
  std::vector<std::string> seen;
  // The view argument is null and the third argument limits the enumeration to items of class Url.
  // The block leaves its bool* alone, so the enumeration runs to the end of the list.
  info.enumerateDraggingItems(kDraggingItemEnumerationNone, nullptr, {typeid(Url)}, {},
                              [&](DraggingItem& item, long index, bool*) {
                                // The pointer form of any_cast gives null when the item holds
                                // another type, where the reference form would throw. Such an item
                                // is recorded as "?" below, so the index check stays in step.
                                const Url* url = std::any_cast<Url>(&item.item());
                                EXPECT_NE(url, nullptr);
                                EXPECT_EQ(index, static_cast<long>(seen.size()));
                                seen.push_back(url ? url->scheme() + ":" + url->path() : "?");
                              });
  return seen;
}

// Sets the list as raw data instead of going through writeObjects, so that malformed text reaches
// the reader unchanged. The empty second argument means that no source is known.
DraggingInfo dropOf(const std::string& list) {
  auto pasteboard = std::make_shared<Pasteboard>();
  pasteboard->setData(list, kPasteboardTypeURIList);
  return DraggingInfo(pasteboard, {}, kDragOperationEvery);
}

}  // namespace

TEST(Pasteboard, WritesURLsAsAURIListAndNothingElse) {
  auto pasteboard = std::make_shared<Pasteboard>();
  // Bytes that would break a list if written plainly: a space, UTF-8 text followed by 0xFF (never
  // valid in UTF-8), quotes, a line feed that would split the line, and a '#' that would start a
  // fragment.
  const std::string paths[] = {"/L/a b.keylayout", "/L/caf\xC3\xA9\xFF.bundle",
                               "/L/q\"u'ote\n#x.keylayout"};
  EXPECT_TRUE(pasteboard->writeObjects({Url::fileURLWithPath(paths[0])}));
  // There is no clearContents() between the two writes, so this one has to append: the data below
  // holds the URL of the first call followed by these two.
  EXPECT_TRUE(
      pasteboard->writeObjects({Url::fileURLWithPath(paths[1]), Url::fileURLWithPath(paths[2])}));
  EXPECT_EQ(pasteboard->types(), std::vector<std::string>{kPasteboardTypeURIList});
  EXPECT_EQ(pasteboard->dataForType(kPasteboardTypeURIList),
            "file:///L/a%20b.keylayout\r\n"
            "file:///L/caf%C3%A9%FF.bundle\r\n"
            "file:///L/q%22u%27ote%0A%23x.keylayout\r\n");
  // Read back, each path is the same bytes.
  std::vector<std::string> back = urlItems(DraggingInfo(pasteboard, {}, kDragOperationMove));
  // An assertion that ends the test, because the loop below indexes back[0] to back[2].
  ASSERT_EQ(back.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(back[i], "file:" + paths[i]);

  // Writing no objects succeeds and leaves the three earlier URLs in place; it does not act as a
  // clear.
  EXPECT_TRUE(pasteboard->writeObjects({}));
  EXPECT_EQ(urlItems(DraggingInfo(pasteboard, {}, kDragOperationMove)).size(), 3u);
  pasteboard->clearContents();
  EXPECT_TRUE(pasteboard->types().empty());
  EXPECT_TRUE(urlItems(DraggingInfo(pasteboard, {}, kDragOperationMove)).empty());
}

TEST(DraggingInfo, YieldsOneURLItemPerURIInOrder) {
  struct Case {
    const char* name;
    std::string list;
    std::vector<std::string> items;
  } cases[] = {
      {"CRLF lines, comments and blank lines",
       "# from a file manager\r\nfile:///a.keylayout\r\n\r\nhttps://h/b.bundle\r\n#c\r\n",
       {"file:/a.keylayout", "https:/b.bundle"}},
      {"bare LF, no final line end", "file:///a\nfile:///b", {"file:/a", "file:/b"}},
      {"texts that are no URL", "just words\r\n/a/path\r\nfile:///c\r\n", {"file:/c"}},
      {"a CR inside a line stays", "file:///a\rb\r\n", {"file:/a\rb"}},
      {"empty list", "", {}},
      {"only comments", "#file:///a.keylayout\r\n", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(urlItems(dropOf(c.list)), c.items);
  }

  std::string thousand;
  for (int i = 0; i < 1000; ++i) thousand += "file:///L/" + std::to_string(i) + ".keylayout\r\n";
  std::vector<std::string> items = urlItems(dropOf(thousand));
  ASSERT_EQ(items.size(), 1000u);
  EXPECT_EQ(items[999], "file:/L/999.keylayout");
}

TEST(DraggingInfo, OtherClassesYieldNothingAndStopEnds) {
  DraggingInfo info = dropOf("file:///a\r\nfile:///b\r\nfile:///c\r\n");
  // Shared by both enumerations. The first must leave it at 0, so the final 2 counts the second
  // one alone.
  int calls = 0;
  info.enumerateDraggingItems(kDraggingItemEnumerationNone, nullptr, {typeid(std::string)}, {},
                              [&](DraggingItem&, long, bool*) { ++calls; });
  EXPECT_EQ(calls, 0);
  info.enumerateDraggingItems(kDraggingItemEnumerationNone, nullptr, {typeid(Url)}, {},
                              [&](DraggingItem&, long index, bool* stop) {
                                ++calls;
                                // Stopping takes effect after the current call: indexes 0 and 1
                                // are delivered, the third URL is not.
                                if (index == 1) *stop = true;
                              });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(info.draggingSource(), nullptr);  // another application's drag
  EXPECT_EQ(info.draggingSourceOperationMask(), kDragOperationEvery);
}
