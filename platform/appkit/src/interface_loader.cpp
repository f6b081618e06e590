// Making and connecting the objects of the main interface file; see interface_file.h.
#include <cstdlib>
#include <functional>
#include <map>
#include <set>

#include "platform/class_registry.h"
#include "platform/image.h"
#include "platform/interface_file.h"
#include "platform/menu.h"
#include "platform/table_view.h"
#include "platform/view_controller.h"
#include "platform/window.h"

namespace platform {
namespace {

using Connect = std::function<bool(std::shared_ptr<Object>)>;

// Turns parsed elements into connected objects in two passes. load() first builds each top-level
// element, noting ids in ids_ and queueing "@id" references in connections_; then it runs the
// queue, so an element can refer to one further down the file. Windows get their content
// controllers last, from contents_. The first error ends the load before any queued connection
// runs on a half-built object. A Loader serves for one load, because its result is moved out.
class Loader {
 public:
  explicit Loader(std::string* error) : error_(error) {}

  std::optional<LoadedInterface> load(const std::vector<InterfaceElement>& elements) {
    for (const auto& element : elements) {
      if (!topLevel(element)) return std::nullopt;
    }
    for (const auto& connection : connections_) {
      // The object found may be null: an element whose factory returned null still keeps its id.
      // Each connect function decides whether it accepts that.
      auto found = ids_.find(connection.id);
      if (found == ids_.end())
        return failed(connection.line, "no element with id \"" + connection.id + "\"");
      if (!connection.connect(found->second)) return failed(connection.line, connection.what);
    }
    // This loads the controllers' views and so calls viewDidLoad(), which has to wait until
    // outlets, data sources and delegates are connected.
    for (auto& [window, controller] : contents_) window->setContentViewController(controller);
    // The map is ordered by id, so byId comes out in that order and not in the order of the file.
    for (auto& [id, object] : ids_) result_.byId.emplace_back(id, object);
    return std::move(result_);
  }

 private:
  // A reference waiting for the second pass. The id is stored without its "@", and the line is
  // kept because the element is no longer at hand when connecting fails.
  struct Connection {
    int line;
    std::string id;
    Connect connect;
    std::string what;  // the error when connecting fails
  };

  // Only the first message is kept, as it is the one nearest the cause. The return value lets
  // load() fail in one statement.
  std::nullopt_t failed(int line, const std::string& what) {
    if (ok_ && error_) *error_ = "line " + std::to_string(line) + ": " + what;
    ok_ = false;
    return std::nullopt;
  }
  // The form for functions that return bool. Those that return a pointer write "return fail(...),
  // nullptr", where the comma runs fail() first and then yields null.
  bool fail(const InterfaceElement& element, const std::string& what) {
    failed(element.line, what);
    return false;
  }

  // Checks that the element has only the attributes its kind knows.
  bool allowOnly(const InterfaceElement& element, std::initializer_list<const char*> keys) {
    for (const auto& [key, value] : element.attributes) {
      bool known = key == "id";
      for (const char* allowed : keys) known = known || key == allowed;
      if (!known) return fail(element, element.kind + " has no attribute \"" + key + "\"");
    }
    return true;
  }

  // Makes the object known to "@id" references. The object may be null, and an element without an
  // id is simply not recorded.
  bool remember(const InterfaceElement& element, std::shared_ptr<Object> object) {
    auto id = element.attribute("id");
    if (!id) return true;
    if (inPrototype_) return fail(element, "an element inside a cell-view prototype has no id");
    // emplace() leaves an existing entry alone and reports false, which is how a duplicate id is
    // noticed.
    if (!ids_.emplace(*id, std::move(object)).second)
      return fail(element, "id \"" + *id + "\" twice");
    return true;
  }

  // Queues a connection for an attribute whose value is "@id".
  bool connectLater(const InterfaceElement& element, const std::string& key, Connect connect,
                    std::string what) {
    auto value = element.attribute(key);
    if (!value) return true;
    // A lone "@" names nothing, hence the minimum of two characters: "@list" queues the id "list",
    // while "list" and "@" are errors.
    if (value->size() < 2 || value->front() != '@') {
      return fail(element, key + " must refer to an element (@id)");
    }
    if (inPrototype_) return fail(element, "a cell-view prototype connects nothing");
    connections_.push_back({element.line, value->substr(1), std::move(connect), std::move(what)});
    return true;
  }

  // An absent attribute leaves `out` untouched, so callers put the default there first.
  bool number(const InterfaceElement& element, const char* key, double& out) {
    auto value = element.attribute(key);
    if (!value) return true;
    char* end = nullptr;
    out = std::strtod(value->c_str(), &end);
    // strtod() stops at the first character it cannot use: "12px" leaves `end` at "p" and fails.
    // An empty value also leaves `end` at the terminator, so it needs its own test.
    if (value->empty() || *end != '\0')
      return fail(element, std::string(key) + " must be a number");
    return true;
  }

  // As with number(), the caller's default stays when the attribute is absent.
  bool flag(const InterfaceElement& element, const char* key, bool& out) {
    auto value = element.attribute(key);
    if (!value) return true;
    if (*value != "yes" && *value != "no")
      return fail(element, std::string(key) + " must be yes or no");
    out = *value == "yes";
    return true;
  }

  bool topLevel(const InterfaceElement& element) {
    const std::string& kind = element.kind;
    if (kind == "application") return application(element);
    if (kind == "image") return image(element);
    std::shared_ptr<Object> object;
    if (kind == "object" || kind == "viewController") {
      object = custom(element);
    } else if (kind == "window") {
      object = window(element);
    } else if (kind == "menu") {
      object = menu(element);
    } else {
      return fail(element, "unknown top-level element \"" + kind + "\"");
    }
    // ok_ tells failure here, not the pointer: custom() returns null without an error when a
    // factory returns null. Such an object is left out of the result, and loading goes on.
    if (!ok_) return false;
    if (object) result_.objects.push_back(object);
    return true;
  }

  bool application(const InterfaceElement& element) {
    if (!allowOnly(element, {"delegate", "mainMenu"}) || !element.children.empty()) {
      // Testing ok_ keeps an attribute error from being reported again as one about children; both
      // ways give false.
      return ok_ && fail(element, "application has no children");
    }
    return connectLater(
               element, "delegate",
               [this](std::shared_ptr<Object> object) {
                 // A null object is accepted, so the interface can load without a delegate when
                 // the delegate's factory returned null.
                 result_.delegate = std::move(object);
                 return true;
               },
               "") &&
           connectLater(
               element, "mainMenu",
               [this](std::shared_ptr<Object> object) {
                 // The cast gives null both for an object of another type and for a null object,
                 // so the main menu has to exist.
                 result_.mainMenu = std::dynamic_pointer_cast<Menu>(object);
                 return result_.mainMenu != nullptr;
               },
               "mainMenu must refer to a menu");
  }

  bool image(const InterfaceElement& element) {
    if (!allowOnly(element, {"name", "description"})) return false;
    auto name = element.attribute("name");
    if (!name) return fail(element, "image needs a name");
    // This changes the shared image catalog at once, during the first pass, so it remains even if
    // a later element fails the load. Without a description, an empty one is stored for the name.
    Image::setAccessibilityDescriptionForName(*name, element.attribute("description").value_or(""));
    return true;
  }

  // Makes an object of a registered class. Plain attributes go to its factory through the coder,
  // while "@id" attributes become outlets set in the second pass. With class=Panel title=Hello
  // list=@table, the coder gets "title" as "Hello", and later setValueForKey("list", ...) receives
  // the object whose id is "table".
  std::shared_ptr<Object> custom(const InterfaceElement& element) {
    auto className = element.attribute("class");
    if (!className) return fail(element, element.kind + " needs a class"), nullptr;
    ClassFactory factory = classNamed(*className);
    if (!factory) return fail(element, "unknown class \"" + *className + "\""), nullptr;
    Coder coder;
    for (const auto& [key, value] : element.attributes) {
      // An empty value is plain text too; testing for it first keeps front() off an empty string.
      if (key != "class" && key != "id" && (value.empty() || value.front() != '@')) {
        coder.encodeString(key, value);
      }
    }
    if (element.kind == "viewController") {
      if (element.children.size() != 1)
        return fail(element, "a view controller has one view"), nullptr;
      // The view is built before its controller because the factory receives it through the coder,
      // under the key "view". Ids inside the view are therefore known even if the factory then
      // returns null.
      auto view = buildView(element.children.front());
      if (!view) return nullptr;
      coder.encodeObject("view", view);
    } else if (!element.children.empty()) {
      return fail(element, "an object has no children"), nullptr;
    }
    std::shared_ptr<Object> object = factory(coder);  // null: its initialiser failed
    // A null object is remembered as well, so that references to it find null and do not fail as
    // unknown ids.
    if (!remember(element, object)) return nullptr;
    for (const auto& [key, value] : element.attributes) {
      if (value.empty() || value.front() != '@') continue;
      std::string outlet = key;
      // The result can be ignored: a malformed reference clears ok_, which topLevel() checks after
      // this returns.
      connectLater(
          element, key,
          [object, outlet](std::shared_ptr<Object> target) {
            // An object that was never made has no outlets to set, so its connections count as
            // done.
            return !object || object->setValueForKey(outlet, std::move(target));
          },
          "class \"" + *className + "\" has no outlet \"" + key + "\"");
    }
    return object;
  }

  std::shared_ptr<Window> window(const InterfaceElement& element) {
    if (!allowOnly(element, {"title", "width", "height", "contentViewController", "visible"})) {
      return nullptr;
    }
    auto made = std::make_shared<Window>();
    made->setTitle(element.attribute("title").value_or(""));
    // Starting from the window's own size lets either attribute be left out: with the initial 800
    // by 500, width=1024 alone gives 1024 by 500.
    Size size = made->contentSize();
    bool visible = true;
    if (!number(element, "width", size.width) || !number(element, "height", size.height) ||
        !flag(element, "visible", visible) || !remember(element, made)) {
      return nullptr;
    }
    made->setContentSize(size);
    // The plain pointer stays valid through the second pass and the contents_ loop because
    // result_.windows, filled below, holds the window.
    Window* raw = made.get();
    if (!connectLater(
            element, "contentViewController",
            [this, raw](std::shared_ptr<Object> object) {
              auto controller = std::dynamic_pointer_cast<ViewController>(object);
              // Only an object of the wrong type is an error. A null one passes, and the window is
              // then given a null controller.
              if (object && !controller) return false;
              // The controller is only noted here, since giving it to the window now would load
              // its view while later connections are still waiting.
              contents_.emplace_back(raw, controller);
              return true;
            },
            "contentViewController must refer to a view controller")) {
      return nullptr;
    }
    result_.windows.push_back(made);
    if (visible) result_.visibleAtLaunch.push_back(made);
    return made;
  }

  // Works together with menuItem(), each calling the other, so submenus nest to any depth. A
  // submenu's id is remembered like any other, but only top-level menus are added to
  // result_.objects.
  std::shared_ptr<Menu> menu(const InterfaceElement& element) {
    if (!allowOnly(element, {"title", "identifier"})) return nullptr;
    auto made = std::make_shared<Menu>(element.attribute("title").value_or(""));
    made->setIdentifier(element.attribute("identifier").value_or(""));
    if (!remember(element, made)) return nullptr;
    for (const auto& child : element.children) {
      if (child.kind == "separator") {
        if (!allowOnly(child, {})) return nullptr;
        made->addItem(MenuItem::separatorItem());
      } else if (child.kind == "item") {
        auto item = menuItem(child);
        if (!item) return nullptr;
        made->addItem(item);
      } else {
        return fail(child, "a menu holds items and separators"), nullptr;
      }
    }
    return made;
  }

  std::shared_ptr<MenuItem> menuItem(const InterfaceElement& element) {
    if (!allowOnly(element, {"title", "action", "tag", "target", "key", "identifier"}))
      return nullptr;
    auto item = std::make_shared<MenuItem>(element.attribute("title").value_or(""),
                                           element.attribute("action").value_or(""));
    double tag = 0;
    if (!number(element, "tag", tag) || !remember(element, item)) return nullptr;
    // The tag is read as a floating-point number and cut towards zero, so 2.9 becomes 2.
    item->setTag(static_cast<long>(tag));
    item->setKeyEquivalent(element.attribute("key").value_or(""));
    item->setIdentifier(element.attribute("identifier").value_or(""));
    MenuItem* raw = item.get();
    // The lambda cannot fail, so its error text is empty. It needs the item to be alive in the
    // second pass, which is reached only if the whole menu was built.
    if (!connectLater(
            element, "target",
            [raw](std::shared_ptr<Object> target) {
              raw->setTarget(target);
              return true;
            },
            "")) {
      return nullptr;
    }
    // The count is tested first, so that children[0] is read only when it exists.
    if (element.children.size() > 1 ||
        (element.children.size() == 1 && element.children[0].kind != "menu")) {
      return fail(element, "an item holds at most its submenu"), nullptr;
    }
    if (!element.children.empty()) {
      auto submenu = menu(element.children.front());
      if (!submenu) return nullptr;
      item->setSubmenu(submenu);
    }
    return item;
  }

  // Views: the attributes every view has, then those of its kind.
  std::shared_ptr<View> buildView(const InterfaceElement& element) {
    const std::string& kind = element.kind;
    std::shared_ptr<View> view;
    if (kind == "view") {
      view = plainView(element);
    } else if (kind == "textField") {
      view = textField(element);
    } else if (kind == "imageView") {
      view = imageView(element);
    } else if (kind == "tableView") {
      view = tableView(element);
    } else if (kind == "cellView") {
      view = cellView(element);
    } else {
      return fail(element, "unknown view \"" + kind + "\""), nullptr;
    }
    // Children were built inside the call for the kind, so their ids are recorded before the id of
    // the view that holds them.
    if (!view || !remember(element, view)) return nullptr;
    // The label is applied here for all kinds, so a new kind of view must list accessibilityLabel
    // in its own allowOnly() call or the attribute is refused.
    if (auto label = element.attribute("accessibilityLabel")) view->setAccessibilityLabel(*label);
    return view;
  }

  std::shared_ptr<View> plainView(const InterfaceElement& element) {
    if (!allowOnly(element, {"layout", "spacing", "accessibilityLabel"})) return nullptr;
    auto view = std::make_shared<View>();
    // "frames" is the default and sets nothing, leaving the layout that View starts with.
    std::string layout = element.attribute("layout").value_or("frames");
    if (layout == "row") {
      view->setLayout(View::Layout::Row);
    } else if (layout == "column") {
      view->setLayout(View::Layout::Column);
    } else if (layout != "frames") {
      return fail(element, "layout must be row, column or frames"), nullptr;
    }
    double spacing = 0;
    if (!number(element, "spacing", spacing)) return nullptr;
    view->setSpacing(spacing);
    for (const auto& child : element.children) {
      auto subview = buildView(child);
      if (!subview) return nullptr;
      // Subviews are added in file order, and one bad child drops the whole view.
      view->addSubview(subview);
    }
    return view;
  }

  std::shared_ptr<View> textField(const InterfaceElement& element) {
    // "outlet" is accepted here but read by cellView(), from the child element.
    if (!allowOnly(element, {"text", "heading", "outlet", "accessibilityLabel"}) ||
        !leaf(element)) {
      return nullptr;
    }
    auto field = std::make_shared<TextField>();
    field->setStringValue(element.attribute("text").value_or(""));
    bool heading = false;
    if (!flag(element, "heading", heading)) return nullptr;
    field->setHeading(heading);
    return field;
  }

  std::shared_ptr<View> imageView(const InterfaceElement& element) {
    if (!allowOnly(element, {"image", "outlet", "accessibilityLabel"}) || !leaf(element)) {
      return nullptr;
    }
    auto view = std::make_shared<ImageView>();
    if (auto name = element.attribute("image")) view->setImage(Image::imageNamed(*name));
    return view;
  }

  // The error is reported only when there are children, since || skips fail() for an empty list.
  bool leaf(const InterfaceElement& element) {
    return element.children.empty() || fail(element, element.kind + " has no children");
  }

  std::shared_ptr<View> tableView(const InterfaceElement& element) {
    if (!allowOnly(element, {"dataSource", "delegate", "menu", "allowsMultipleSelection",
                             "rowHeight", "accessibilityLabel"})) {
      return nullptr;
    }
    auto table = std::make_shared<TableView>();
    bool multiple = false;
    // The table's own row height is the default, and it is written back unchanged when the
    // attribute is absent.
    double rowHeight = table->rowHeight();
    if (!flag(element, "allowsMultipleSelection", multiple) ||
        !number(element, "rowHeight", rowHeight)) {
      return nullptr;
    }
    table->setAllowsMultipleSelection(multiple);
    table->setRowHeight(rowHeight);
    // The connections below use this pointer in the second pass. If a column fails after they are
    // queued, the table goes away, but load() then returns without running them.
    TableView* raw = table.get();
    bool connected = connectLater(
                         element, "dataSource",
                         [raw](std::shared_ptr<Object> object) {
                           auto source = std::dynamic_pointer_cast<TableViewDataSource>(object);
                           raw->setDataSource(source);
                           // The cast gives null for a wrong type and for a null object alike;
                           // looking at the object tells them apart, so only a wrong type fails.
                           // The delegate and the menu follow the same rule.
                           return source != nullptr || object == nullptr;
                         },
                         "dataSource must refer to a table data source") &&
                     connectLater(
                         element, "delegate",
                         [raw](std::shared_ptr<Object> object) {
                           auto cells = std::dynamic_pointer_cast<TableViewDelegate>(object);
                           raw->setDelegate(cells);
                           return cells != nullptr || object == nullptr;
                         },
                         "delegate must refer to a table delegate") &&
                     connectLater(
                         element, "menu",
                         [raw](std::shared_ptr<Object> object) {
                           auto menu = std::dynamic_pointer_cast<Menu>(object);
                           raw->setMenu(menu);
                           return menu != nullptr || object == nullptr;
                         },
                         "menu must refer to a menu");
    if (!connected) return nullptr;
    for (const auto& child : element.children) {
      if (child.kind != "column") return fail(child, "a table holds columns"), nullptr;
      if (!column(child, *table)) return nullptr;
    }
    return table;
  }

  // Adds one column and registers its cell-view prototypes. The table keeps a function for each
  // prototype, not a view, because it needs a fresh view each time.
  bool column(const InterfaceElement& element, TableView& table) {
    if (!allowOnly(element, {"identifier", "title", "width"})) return false;
    auto identifier = element.attribute("identifier");
    if (!identifier || identifier->empty()) return fail(element, "a column needs an identifier");
    auto made = std::make_shared<TableColumn>(*identifier);
    made->setTitle(element.attribute("title").value_or(""));
    double width = made->width();
    if (!number(element, "width", width)) return false;
    made->setWidth(width);
    for (const auto& child : element.children) {
      if (child.kind != "cellView") return fail(child, "a column holds cell-view prototypes");
      // Built once now to check it, then anew for every view the table makes.
      inPrototype_ = true;
      // While the flag is set, remember() refuses ids and connectLater() refuses references: a
      // prototype is built many times, so an id could not stand for one object.
      bool valid = buildView(child) != nullptr;
      inPrototype_ = false;
      if (!valid) return false;
      // A cell view without an identifier takes its column's: under a column with identifier=name,
      // the prototype is registered as "name".
      std::string cellIdentifier = child.attribute("identifier").value_or(*identifier);
      // The function outlives this load, so it captures copies of the element and the identifier,
      // not references and not this loader.
      InterfaceElement prototype = child;
      table.registerPrototype(cellIdentifier, [prototype, cellIdentifier] {
        std::string ignored;
        // Each call uses a new loader, which starts with ok_ true. Its messages are dropped
        // because the trial build above has already reported errors in this element.
        Loader loader(&ignored);
        loader.inPrototype_ = true;
        auto view = loader.buildView(prototype);
        // cellView() sets only the element's own identifier, which may be absent, so the one used
        // for registration is set again here.
        if (view) view->setIdentifier(cellIdentifier);
        return view;
      });
    }
    table.addTableColumn(made);
    return true;
  }

  // Builds a cell and ties its children to the cell's two outlets. A child with outlet=textField
  // becomes both a subview and the cell's text field; one without an outlet is just a subview.
  std::shared_ptr<View> cellView(const InterfaceElement& element) {
    if (!allowOnly(element, {"identifier", "accessibilityLabel"})) return nullptr;
    auto cell = std::make_shared<TableCellView>();
    cell->setIdentifier(element.attribute("identifier").value_or(""));
    for (const auto& child : element.children) {
      auto subview = buildView(child);
      if (!subview) return nullptr;
      std::string outlet = child.attribute("outlet").value_or("");
      if (outlet == "textField") {
        // The outlet name does not settle the kind of the child, so an image view marked
        // outlet=textField is refused here.
        auto field = std::dynamic_pointer_cast<TextField>(subview);
        if (!field) return fail(child, "the textField outlet takes a text field"), nullptr;
        cell->setTextField(field);
      } else if (outlet == "imageView") {
        auto image = std::dynamic_pointer_cast<ImageView>(subview);
        if (!image) return fail(child, "the imageView outlet takes an image view"), nullptr;
        cell->setImageView(image);
      } else if (!outlet.empty()) {
        return fail(child, "a cell view has no outlet \"" + outlet + "\""), nullptr;
      }
      cell->addSubview(subview);
    }
    return cell;
  }

  std::string* error_;
  bool ok_ = true;
  // Set while a cell-view prototype is being built, both for the trial build in column() and in
  // the loaders that make the table's views.
  bool inPrototype_ = false;
  std::map<std::string, std::shared_ptr<Object>> ids_;
  std::vector<Connection> connections_;
  // Windows with their controllers, filled by the window connections and used once after all
  // connections have run.
  std::vector<std::pair<Window*, std::shared_ptr<ViewController>>> contents_;
  LoadedInterface result_;
};

}  // namespace

// Null means either that no element has this id or that its object could not be made. Ids are
// unique, so the first match is the only one.
std::shared_ptr<Object> LoadedInterface::objectWithId(std::string_view id) const {
  for (const auto& [name, object] : byId) {
    if (name == id) return object;
  }
  return nullptr;
}

// On failure nothing is returned, not even the objects already built. `error` may be null when the
// caller does not want the message.
std::optional<LoadedInterface> loadInterface(const std::vector<InterfaceElement>& elements,
                                             std::string* error) {
  Loader loader(error);
  return loader.load(elements);
}

}  // namespace platform
