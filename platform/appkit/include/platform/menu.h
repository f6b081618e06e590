// Menus and their items: the main menu, its submenus and the tables' context menus.
//
// An item sends its action (a selector text) to its target, or, without one, along the
// responder chain. Before a menu shows, each item is validated: an item whose action finds
// no object is disabled, and an object that validates menu items decides for its items.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/object.h"

namespace platform {

class Menu;

class MenuItem : public Object {
 public:
  MenuItem() = default;
  MenuItem(std::string title, std::string action, long tag = 0);
  ~MenuItem() override;

  static std::shared_ptr<MenuItem> separatorItem();

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  long tag() const { return tag_; }
  void setTag(long tag) { tag_ = tag; }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  // The selector text that the item sends, empty for none.
  const std::string& action() const { return action_; }
  void setAction(std::string action) { action_ = std::move(action); }
  // The object that gets the action; null sends it along the responder chain. Not owned.
  std::shared_ptr<Object> target() const { return target_.lock(); }
  void setTarget(const std::shared_ptr<Object>& target) { target_ = target; }
  // The key that chooses the item without the menu, as text ("Ctrl+Q"); empty for none.
  const std::string& keyEquivalent() const { return keyEquivalent_; }
  void setKeyEquivalent(std::string key) { keyEquivalent_ = std::move(key); }
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isSeparatorItem() const { return separator_; }

  // The menu that holds the item, or null. Not owned.
  Menu* menu() const { return menu_; }
  // The menu that the item opens, or null; the item owns it.
  const std::shared_ptr<Menu>& submenu() const { return submenu_; }
  void setSubmenu(std::shared_ptr<Menu> submenu);

 private:
  friend class Menu;

  std::string title_;
  long tag_ = 0;
  std::string identifier_;
  std::string action_;
  std::weak_ptr<Object> target_;
  std::string keyEquivalent_;
  bool enabled_ = true;
  bool separator_ = false;
  Menu* menu_ = nullptr;
  std::shared_ptr<Menu> submenu_;
};

class Menu : public Object {
 public:
  explicit Menu(std::string title = {}) : title_(std::move(title)) {}
  ~Menu() override;

  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

  // Adds `item` at the end, taking it from the menu it was in.
  void addItem(std::shared_ptr<MenuItem> item);
  void removeItem(MenuItem* item);
  const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
  std::shared_ptr<MenuItem> itemWithTag(long tag) const;
  std::shared_ptr<MenuItem> itemWithTitle(std::string_view title) const;

  // The item whose submenu this menu is, or null. Not owned.
  MenuItem* parentItem() const { return parentItem_; }

  // Whether update() decides the items' enabled state (on by default, as on the platform).
  bool autoenablesItems() const { return autoenablesItems_; }
  void setAutoenablesItems(bool on) { autoenablesItems_ = on; }

  // Validates every item, as the platform does right before the menu shows and before a
  // key equivalent runs: an item with an action is enabled when an object answers the
  // action and, if that object validates menu items, it says yes. Submenus are validated
  // when they show, not here. Does nothing when autoenablesItems() is off.
  void update();

  // Validates `item` and, when it is enabled, sends its action as update() finds the
  // target, with the item as sender. False when nothing was sent.
  static bool performActionForItem(const std::shared_ptr<MenuItem>& item);

 private:
  friend class MenuItem;

  std::string title_;
  std::string identifier_;
  std::vector<std::shared_ptr<MenuItem>> items_;
  MenuItem* parentItem_ = nullptr;
  bool autoenablesItems_ = true;
};

// Implemented by an object that decides whether the items that reach it are enabled.
class MenuItemValidation {
 public:
  virtual ~MenuItemValidation() = default;
  // True when `item` is to be enabled. Called only on the main thread, right before a menu
  // shows or a key equivalent runs.
  virtual bool validateMenuItem(MenuItem& item) = 0;
};

}  // namespace platform
