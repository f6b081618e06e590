// Drag and drop between the three lists and with other applications: rows leave as the
// file URLs of their layouts; a list takes, between rows and as a move, the dragged URLs
// whose extension is a layout's, from the other lists and from other applications, and
// moves each into its folder through the undoable move; the end of a drag from a list
// reloads the lists.
#include <typeindex>

#include "view_controller.h"

namespace {

constexpr const char* dragUndoName = "Drag and Drop";

// A dragged URL is a layout by its extension alone, compared case-sensitively: any scheme
// counts, so a web URL is taken too and its move then fails in the file manager, which
// works on local files only.
bool isLayoutURL(const platform::Url& url) {
  std::string extension = url.pathExtension();
  if (extension.empty()) return false;
  return extension == bundleExtension || extension == keylayoutExtension;
}

// The dragged item's URL when it is a layout item, else null.
const platform::Url* layoutURL(const platform::DraggingItem& item) {
  const auto* url = std::any_cast<platform::Url>(&item.item());
  return url != nullptr && isLayoutURL(*url) ? url : nullptr;
}

// Visits the dragged items one after another, as URLs, with no restriction to file URLs.
void enumerateURLItems(platform::DraggingInfo& info, platform::View* view,
                       const std::function<void(platform::DraggingItem&)>& step) {
  info.enumerateDraggingItems(platform::kDraggingItemEnumerationNone, view,
                              {std::type_index(typeid(platform::Url))}, {},
                              [&](platform::DraggingItem& item, long, bool*) { step(item); });
}

void checkDraggedItem(const platform::DraggingItem& item, bool& draggedItemFlag) {
  if (layoutURL(item)) draggedItemFlag = true;
}

void moveDraggedItem(const platform::DraggingItem& item, bool& draggedItemFlag,
                     const platform::Url& targetFolder, QFViewController& controller) {
  const platform::Url* url = layoutURL(item);
  if (url == nullptr) return;
  draggedItemFlag = true;  // before the move, whatever becomes of it
  platform::Url destination = targetFolder.appendingPathComponent(url->lastPathComponent());
  controller.moveFileFrom(*url, destination, dragUndoName, controller.finishMoveCompletion());
}

}  // namespace

bool QFViewController::writeRowsWithIndexes(platform::TableView& tableView,
                                            const platform::IndexSet& rowIndexes,
                                            platform::Pasteboard& pasteboard) {
  auto folder = keyboardFolder(&tableView);
  if (!folder) return false;
  std::vector<platform::Url> urls;
  urls.reserve(rowIndexes.size());
  for (long row : rowIndexes) {  // an IndexSet ascends
    if (row < 0 || static_cast<size_t>(row) >= folder->collection.size()) continue;
    urls.push_back(folder->folderURL.appendingPathComponent(folder->collection[row].fileName));
  }
  (void)pasteboard.writeObjects(urls);
  return true;
}

platform::DragOperation QFViewController::validateDrop(
    platform::TableView& tableView, platform::DraggingInfo& info, long,
    platform::TableViewDropOperation dropOperation) {
  std::shared_ptr<platform::Object> source = info.draggingSource();
  if (source.get() == &tableView) return platform::kDragOperationNone;
  if (dropOperation == platform::kTableViewDropOn) return platform::kDragOperationNone;
  bool draggedItemFlag = false;
  enumerateURLItems(info, view().get(),
                    [&](platform::DraggingItem& item) { checkDraggedItem(item, draggedItemFlag); });
  return draggedItemFlag ? platform::kDragOperationMove : platform::kDragOperationNone;
}

bool QFViewController::acceptDrop(platform::TableView& tableView, platform::DraggingInfo& info,
                                  long, platform::TableViewDropOperation) {
  auto folder = keyboardFolder(&tableView);
  if (!folder) return false;
  const platform::Url targetFolder = folder->folderURL;
  bool draggedItemFlag = false;
  // One reload for the whole drop instead of one per moved item.
  bool wasHolding = holdReloads();
  enumerateURLItems(info, view().get(), [&](platform::DraggingItem& item) {
    moveDraggedItem(item, draggedItemFlag, targetFolder, *this);
  });
  releaseReloads(wasHolding);
  return draggedItemFlag;
}

void QFViewController::draggingSession(platform::TableView&, platform::DraggingSession&,
                                       platform::Point, platform::DragOperation) {
  reloadTableData();
}
