// The commands by tag and the command template's rows; see menu_items.h.
#include "menu_items.h"

std::optional<MenuItems> makeMenuItems(std::int64_t raw) {
  if (raw < rawValue(MenuItems::Uninstall) || raw > rawValue(MenuItems::SetUninstalledFolder)) {
    return std::nullopt;
  }
  return static_cast<MenuItems>(raw);
}

const LayoutCommand* layoutCommand(MenuItems item) {
  for (const LayoutCommand& command : layoutCommands) {
    if (command.item == item) return &command;
  }
  return nullptr;
}

bool sameResponder(const platform::Responder* responder, const platform::Responder* table) {
  // Both absent, or both present and equal, where the platform's equality of views is
  // identity.
  return responder == table;
}
