// The main interface file: a text description of the application's objects (delegate,
// menus, windows, view controllers, views and tables) and their connections, read when
// the application starts, in place of the platform's compiled interface files.
//
// The format, one element per line:
//
//   # a comment                      (a line whose first non-blank is "#")
//   kind key=value key="a value"     (an element: its kind, then attributes)
//     kind ...                       (indented two spaces more: a child of the line above)
//
// A quoted value may hold spaces and the escapes \" and \\. A value "@name" refers to
// the element whose id is "name", anywhere in the file; references are connected after
// every object has been made. The kinds:
//
//   application delegate=@ mainMenu=@   the application's delegate and main menu
//   object class=C                     an object of the registered class C
//   viewController class=C title=      a view controller of class C; its one child is its
//                                      view; other attributes with @ connect its outlets
//   window title= width= height= contentViewController=@ visible=yes|no
//   view layout=row|column|frames spacing= accessibilityLabel=
//   textField text= heading=yes|no outlet=   (outlet: the parent's outlet it fills)
//   imageView image= outlet=
//   tableView dataSource=@ delegate=@ menu=@ allowsMultipleSelection=yes|no rowHeight=
//             accessibilityLabel=             children: columns
//   column identifier= title= width=         child: the prototype of its cell views
//   cellView identifier=                     children: a textField and/or an imageView
//   menu title= identifier=                  children: items and separators
//   item title= action= tag= target=@ key=   child: its submenu
//   separator
//   image name= description=                 what assistive technologies say for the image
//
// Every element may have id=; an id names one element only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Menu;
class Object;
class Window;

struct InterfaceElement {
  std::string kind;
  std::vector<std::pair<std::string, std::string>> attributes;  // in the file's order
  std::vector<InterfaceElement> children;
  int line = 0;

  // The value of `key`, or none.
  std::optional<std::string> attribute(std::string_view key) const;
};

// The file's top-level elements, or none with *error set to "line N: what is wrong".
std::optional<std::vector<InterfaceElement>> parseInterfaceText(std::string_view text,
                                                                std::string* error);

// The objects of a loaded interface. The caller keeps them alive: everything made from
// the file is owned through `objects`.
struct LoadedInterface {
  std::vector<std::shared_ptr<Object>> objects;  // every top-level object, in file order
  std::vector<std::shared_ptr<Window>> windows;
  std::vector<std::shared_ptr<Window>> visibleAtLaunch;  // windows to show at start-up
  std::shared_ptr<Object> delegate;
  std::shared_ptr<Menu> mainMenu;

  // The object with `id`, or null.
  std::shared_ptr<Object> objectWithId(std::string_view id) const;
  std::vector<std::pair<std::string, std::shared_ptr<Object>>> byId;
};

// Makes the objects of `elements`, connects them and hands the windows their view
// controllers (which loads the controllers' views). The application's delegate and main
// menu are not set here. None, with *error set, for an unknown kind, class, attribute
// value, id or outlet; objects made so far are dropped then.
std::optional<LoadedInterface> loadInterface(const std::vector<InterfaceElement>& elements,
                                             std::string* error);

// Reads and loads the file at `path`; its errors begin with the path.
std::optional<LoadedInterface> loadInterfaceFile(const std::string& path, std::string* error);

// Reads a package's Info file ("key = value" lines, "#" comments): the value of `key`,
// or none when the file or the key is missing.
std::optional<std::string> infoValue(const std::string& infoPath, std::string_view key);

}  // namespace platform
