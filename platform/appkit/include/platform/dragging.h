// What a drop target and a drag source learn of a drag: the dragging info that a table's
// data source validates and accepts a drop with, the items it enumerates, and the session
// that its source hears the end of.
//
// The backend makes one dragging info for each call it makes (a test makes its own); they
// hold the drag's pasteboard. Main thread only.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/pasteboard.h"
#include "platform/table_view.h"

namespace platform {

class Object;
class View;

// How dragging items are visited. Items are always visited one after another, in order,
// on the calling thread; the platform's concurrent option is not built.
using DraggingItemEnumerationOptions = unsigned long;
inline constexpr DraggingItemEnumerationOptions kDraggingItemEnumerationNone = 0;

// Restrictions on what an enumeration reads from the pasteboard (the platform's "file URLs
// only", content types). None is built: every key is ignored.
using PasteboardReadingOptions = std::map<std::string, std::any>;

// One item of a drag, read as an object of one of the classes that the enumeration asked
// for (a platform::Url for the class of URLs).
class DraggingItem {
 public:
  explicit DraggingItem(std::any item) : item_(std::move(item)) {}
  const std::any& item() const { return item_; }

 private:
  std::any item_;
};

class DraggingInfo {
 public:
  // A drag that carries `pasteboard` (not null) and offers `sourceOperationMask`; `source`
  // is the object it started from in this application (for a list, its table view), or
  // none for a drag from another application.
  DraggingInfo(std::shared_ptr<Pasteboard> pasteboard, std::weak_ptr<Object> source,
               DragOperation sourceOperationMask);

  // The object the drag started from, or null for another application's drag (or a
  // source that is gone).
  std::shared_ptr<Object> draggingSource() const { return source_.lock(); }
  Pasteboard& draggingPasteboard() const { return *pasteboard_; }
  DragOperation draggingSourceOperationMask() const { return sourceOperationMask_; }

  using ItemBlock = std::function<void(DraggingItem& item, long index, bool* stop)>;
  // Calls `block` once for each item of the drag that reads as one of `classes`, in the
  // pasteboard's order, until the block sets *stop. With the class of URLs
  // (typeid(platform::Url)) each entry of the text/uri-list that Url::fromString() takes
  // is one item holding that Url; comment lines and texts that are not URLs yield nothing,
  // and no other class yields anything. `index` counts the items yielded. `view` (where
  // the platform would place the items' images) is not used; neither are the options.
  void enumerateDraggingItems(DraggingItemEnumerationOptions options, View* view,
                              const std::vector<std::type_index>& classes,
                              const PasteboardReadingOptions& searchOptions,
                              const ItemBlock& block) const;

 private:
  std::shared_ptr<Pasteboard> pasteboard_;
  std::weak_ptr<Object> source_;
  DragOperation sourceOperationMask_;
};

// A drag that started in this application, as its source sees it when it ends.
class DraggingSession {
 public:
  explicit DraggingSession(std::shared_ptr<Pasteboard> pasteboard)
      : pasteboard_(std::move(pasteboard)) {}
  Pasteboard& draggingPasteboard() const { return *pasteboard_; }

 private:
  std::shared_ptr<Pasteboard> pasteboard_;
};

}  // namespace platform
