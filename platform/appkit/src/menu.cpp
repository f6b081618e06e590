// Menus and their validation; see menu.h.
#include "platform/menu.h"

#include <algorithm>

#include "platform/application.h"

namespace platform {
namespace {

// Works out whether menu items are enabled and sends their actions. Menu::update and
// performActionForItem both go through validate, which finds the object that would receive the
// action and, if that object is a MenuItemValidation, lets it decide. Menus own their items and
// items own their submenus through shared pointers; the links back up are raw pointers, so setters
// and destructors clear them before they can dangle.
bool validate(MenuItem& item) {
  if (item.isSeparatorItem()) return false;
  if (item.action().empty()) return item.submenu() != nullptr;
  Object* target = Application::shared().targetForAction(item.action(), item.target());
  if (target == nullptr) return false;
  if (auto* validator = dynamic_cast<MenuItemValidation*>(target)) {
    return validator->validateMenuItem(item);
  }
  return true;
}

}  // namespace

MenuItem::MenuItem(std::string title, std::string action, long tag)
    : title_(std::move(title)), tag_(tag), action_(std::move(action)) {}

MenuItem::~MenuItem() {
  if (submenu_) submenu_->parentItem_ = nullptr;
}

std::shared_ptr<MenuItem> MenuItem::separatorItem() {
  auto item = std::make_shared<MenuItem>();
  item->separator_ = true;
  item->enabled_ = false;
  return item;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> submenu) {
  // The old submenu may live on elsewhere, so its link to this item is cut before it is let go.
  if (submenu_) submenu_->parentItem_ = nullptr;
  submenu_ = std::move(submenu);
  if (submenu_) submenu_->parentItem_ = this;
}

Menu::~Menu() {
  for (auto& item : items_) item->menu_ = nullptr;
}

void Menu::addItem(std::shared_ptr<MenuItem> item) {
  if (!item) return;
  // An item sits in one menu at a time. Adding it again to the same menu moves it to the end.
  if (item->menu_ != nullptr) item->menu_->removeItem(item.get());
  item->menu_ = this;
  items_.push_back(std::move(item));
}

void Menu::removeItem(MenuItem* item) {
  auto found =
      std::find_if(items_.begin(), items_.end(),
                   [item](const std::shared_ptr<MenuItem>& each) { return each.get() == item; });
  if (found == items_.end()) return;
  // Must come before the erase, which may drop the last reference and destroy the item.
  item->menu_ = nullptr;
  items_.erase(found);
}

std::shared_ptr<MenuItem> Menu::itemWithTag(long tag) const {
  for (const auto& item : items_) {
    if (item->tag() == tag) return item;
  }
  return nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(std::string_view title) const {
  for (const auto& item : items_) {
    if (item->title() == title) return item;
  }
  return nullptr;
}

void Menu::update() {
  if (!autoenablesItems_) return;
  // Validation may run application code: hold the items while it does.
  std::vector<std::shared_ptr<MenuItem>> items = items_;
  for (const auto& item : items) item->setEnabled(validate(*item));
}

bool Menu::performActionForItem(const std::shared_ptr<MenuItem>& item) {
  if (!item || item->action().empty()) return false;
  Menu* menu = item->menu();
  // Validates again because the answer may have changed since the last update. A menu with
  // automatic enabling off keeps the flag it was given; an item in no menu is validated too.
  if (menu == nullptr || menu->autoenablesItems()) item->setEnabled(validate(*item));
  if (!item->isEnabled()) return false;
  return Application::shared().sendAction(item->action(), item->target(), item);
}

}  // namespace platform
