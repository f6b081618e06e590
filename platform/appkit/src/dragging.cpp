// Dragging info and its items; see dragging.h.
#include "platform/dragging.h"

#include <algorithm>

namespace platform {

// Carries a drag's pasteboard, source and allowed operations, and hands the URLs on that
// pasteboard to a block one at a time. A null pasteboard is replaced by an empty one, so the
// enumeration can use it unchecked.
DraggingInfo::DraggingInfo(std::shared_ptr<Pasteboard> pasteboard, std::weak_ptr<Object> source,
                           DragOperation sourceOperationMask)
    : pasteboard_(std::move(pasteboard)),
      source_(std::move(source)),
      sourceOperationMask_(sourceOperationMask) {
  if (!pasteboard_) pasteboard_ = std::make_shared<Pasteboard>();
}

void DraggingInfo::enumerateDraggingItems(DraggingItemEnumerationOptions, View*,
                                          const std::vector<std::type_index>& classes,
                                          const PasteboardReadingOptions&,
                                          const ItemBlock& block) const {
  // URLs are all this can produce, so a class list without Url yields nothing.
  if (!block ||
      std::find(classes.begin(), classes.end(), std::type_index(typeid(Url))) == classes.end()) {
    return;
  }
  std::optional<std::string> list = pasteboard_->dataForType(kPasteboardTypeURIList);
  if (!list) return;
  long index = 0;
  bool stop = false;
  for (const std::string& entry : uriListEntries(*list)) {
    std::optional<Url> url = Url::fromString(entry);
    // An entry that does not parse uses up no index: for good, bad, good the block gets 0 and 1.
    if (!url) continue;
    DraggingItem item(std::move(*url));
    block(item, index++, &stop);
    if (stop) return;
  }
}

}  // namespace platform
