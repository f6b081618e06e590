// The window's commands by menu-item tag, and the three layout commands as one template
// with three rows: which lists a command takes its layout from, in which order, where the
// layout goes and under which name the move is undone. The commands and their validation
// read the same rows, so they cannot disagree on a command's sources.
#pragma once

#include <cstdint>
#include <optional>

namespace platform {
class Responder;
}

// The menu commands; each raw value is the tag of the items that send the command.
enum class MenuItems : std::int64_t {
  Uninstall = 1,
  InstallForAllUsers = 2,
  InstallForCurrentUser = 3,
  SetUninstalledFolder = 4,
};

// The case whose raw value is `rawValue`; none for any integer outside 1 to 4.
std::optional<MenuItems> makeMenuItems(std::int64_t raw);
constexpr std::int64_t rawValue(MenuItems item) { return static_cast<std::int64_t>(item); }

// The context-menu identifiers of the three tables.
inline constexpr const char* uninstalledMenuID = "Uninstall";
inline constexpr const char* allUsersMenuID = "AllUsers";
inline constexpr const char* currentUserMenuID = "CurrentUser";
// A command from a menu of this title acts on the focused list.
inline constexpr const char* fileMenuTitle = "File";

// One of the three lists: its table outlet and its folder of the shared storage.
enum class LayoutList { Uninstalled, AllUsers, CurrentUser };

struct CommandSource {
  const char* menuIdentifier;
  LayoutList list;
};

// One row of the command template.
struct LayoutCommand {
  MenuItems item;
  const char* selector;
  CommandSource firstSource;
  CommandSource secondSource;
  LayoutList destination;
  const char* undoName;
};

inline constexpr LayoutCommand layoutCommands[] = {
    {MenuItems::Uninstall,
     "uninstallKeyboardLayoutWithSender:",
     {allUsersMenuID, LayoutList::AllUsers},
     {currentUserMenuID, LayoutList::CurrentUser},
     LayoutList::Uninstalled,
     "Uninstall"},
    {MenuItems::InstallForAllUsers,
     "installForAllUsersWithSender:",
     {uninstalledMenuID, LayoutList::Uninstalled},
     {currentUserMenuID, LayoutList::CurrentUser},
     LayoutList::AllUsers,
     "Install for All Users"},
    {MenuItems::InstallForCurrentUser,
     "installForCurrentUserWithSender:",
     {uninstalledMenuID, LayoutList::Uninstalled},
     {allUsersMenuID, LayoutList::AllUsers},
     LayoutList::CurrentUser,
     "Install for Current User"},
};

// The row of a layout command; null for SetUninstalledFolder.
const LayoutCommand* layoutCommand(MenuItems item);

// Whether the window's first responder `responder` is `table`: true when both are absent,
// false when only one is, else whether they are the very same object.
bool sameResponder(const platform::Responder* responder, const platform::Responder* table);
