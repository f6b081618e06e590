// What the window controller answers when a list asks for its content: the number of
// rows, a row's value (the layout's name without extension) and a row's cell view (the
// name, or the image of the layout's kind).
#include "platform/image.h"
#include "platform/view.h"
#include "view_controller.h"

namespace {

// The entry at `row`, or null for a row outside the list (which the tables never ask for
// while the list is current).
const KeyboardLayoutInformation* entryAt(const QFKeyboardCollection& folder, long row) {
  if (row < 0 || static_cast<size_t>(row) >= folder.collection.size()) return nullptr;
  return &folder.collection[static_cast<size_t>(row)];
}

// A reused cell view from the table's pool, else a new empty one of the column's width.
std::shared_ptr<platform::View> cellView(platform::TableView& table, const char* identifier,
                                         const platform::TableColumn& column,
                                         platform::Object* owner) {
  std::shared_ptr<platform::View> view = table.makeViewWithIdentifier(identifier, owner);
  if (view) return view;
  auto made =
      std::make_shared<platform::TableCellView>(platform::makeRect(0, 0, column.width(), 20.0));
  made->setIdentifier(identifier);
  return made;
}

}  // namespace

long QFViewController::numberOfRowsInTableView(platform::TableView& tableView) {
  auto folder = keyboardFolder(&tableView);
  if (!folder) return 0;
  return static_cast<long>(folder->collection.size());
}

std::optional<std::string> QFViewController::objectValueForTableColumn(
    platform::TableView& tableView, const platform::TableColumn*, long row) {
  auto folder = keyboardFolder(&tableView);
  if (!folder) return std::nullopt;
  const KeyboardLayoutInformation* entry = entryAt(*folder, row);
  if (entry == nullptr) return std::nullopt;
  return nameWithoutExtension(*entry);
}

std::shared_ptr<platform::View> QFViewController::viewForTableColumn(
    platform::TableView& tableView, const platform::TableColumn* tableColumn, long row) {
  auto folder = keyboardFolder(&tableView);
  if (!folder || tableColumn == nullptr) return nullptr;
  const std::string& identifier = tableColumn->identifier();
  bool isName = identifier == layoutColumnID;
  if (!isName && identifier != kindColumnID) return nullptr;
  const KeyboardLayoutInformation* entry = entryAt(*folder, row);
  if (entry == nullptr) return nullptr;

  std::shared_ptr<platform::View> view =
      cellView(tableView, isName ? layoutColumnID : kindColumnID, *tableColumn, this);
  // A view of another class under these identifiers is a fault of the interface file: it
  // is given back as it is.
  auto cell = std::dynamic_pointer_cast<platform::TableCellView>(view);
  if (!cell) return view;
  if (isName) {
    if (cell->textField()) cell->textField()->setStringValue(nameWithoutExtension(*entry));
  } else {
    auto image = platform::Image::imageNamed(entry->isCollection ? platform::kImageNameFolder
                                                                 : keyboardImageName);
    if (cell->imageView()) cell->imageView()->setImage(std::move(image));
  }
  return view;
}
