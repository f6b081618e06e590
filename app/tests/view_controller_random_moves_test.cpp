// A long random run of layout commands, undos and redos over real folders, with names
// that clash between the folders, checked after every step against a model of the three
// folders and of the undo stacks: nothing lost, nothing duplicated, nothing overwritten,
// the lists showing the folders, an alert for each refused move.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "menu_items.h"
#include "platform/application.h"
#include "platform/menu.h"
#include "platform/window.h"
#include "support/controller_fixture.h"
#include "testing/temp_dir.h"

using namespace platform;
using testing_support::exists;
using testing_support::listNames;
using testing_support::readFile;
using testing_support::writeFile;

namespace {

constexpr int kLists = 3;  // 0 uninstalled, 1 all users, 2 current user
constexpr int kSteps = 400;

int listIndex(LayoutList list) { return static_cast<int>(list); }

// The folders as they should be: file name to the item's contents, which tell the items
// apart. Within a folder the names sort as the lists do (same-length stems, one extension
// each), so a map's order is the rows' order.
using Folder = std::map<std::string, std::string>;

struct Move {
  int from, to;
  std::string name;
};
struct Group {
  std::vector<Move> moves;
  std::string name;
};

struct Model {
  Folder folders[kLists];
  std::vector<Group> undo, redo;
  int refusals = 0;
  int moves = 0;

  // Tries a move as the file system would: refused when the source is gone or the name
  // is taken at the destination.
  void attempt(const Move& move) {
    auto item = folders[move.from].find(move.name);
    if (item == folders[move.from].end() || folders[move.to].count(move.name) != 0) {
      ++refusals;
      return;
    }
    ++moves;
    folders[move.to][move.name] = item->second;
    folders[move.from].erase(item);
  }
  void undoGroup() {
    if (undo.empty()) return;
    Group group = undo.back();
    undo.pop_back();
    for (auto move = group.moves.rbegin(); move != group.moves.rend(); ++move) {
      attempt({move->to, move->from, move->name});
    }
    redo.push_back(group);
  }
  void redoGroup() {
    if (redo.empty()) return;
    Group group = redo.back();
    redo.pop_back();
    for (const Move& move : group.moves) attempt(move);
    undo.push_back(group);
  }
};

class RandomMovesTest : public ControllerFixture {
 protected:
  std::string folder(int list) const {
    return list == 0 ? documents() : list == 1 ? allUsers() : userLayouts();
  }
  std::shared_ptr<TableView> table(int list) const {
    return list == 0   ? controller->uninstalledTable
           : list == 1 ? controller->allUsersTable
                       : controller->currentUserTable;
  }
  std::shared_ptr<Menu> contextMenu(int list) const { return table(list)->menu(); }

  void putItem(int list, const std::string& name, const std::string& contents) {
    std::string path = folder(list) + "/" + name;
    writeFile(name.ends_with(".bundle") ? path + "/Contents/Info" : path, contents);
  }

  Folder onDisk(int list) const {
    Folder items;
    if (!exists(folder(list))) return items;
    for (const std::string& name : listNames(folder(list))) {
      std::string path = folder(list) + "/" + name;
      items[name] = readFile(name.ends_with(".bundle") ? path + "/Contents/Info" : path)
                        .value_or("<unreadable>");
    }
    return items;
  }
  std::vector<std::string> shown(int list) const { return shownNames(*table(list)); }

  void check(const Model& model, const std::multiset<std::string>& everything) {
    std::multiset<std::string> seen;
    for (int list = 0; list < kLists; ++list) {
      SCOPED_TRACE(folder(list));
      Folder disk = onDisk(list);
      ASSERT_EQ(disk, model.folders[list]);
      std::vector<std::string> names;
      for (const auto& [name, contents] : disk) {
        names.push_back(name.substr(0, name.rfind('.')));
        seen.insert(contents);
      }
      ASSERT_EQ(shown(list), names);
    }
    ASSERT_EQ(seen, everything);
    ASSERT_EQ(static_cast<int>(alerts.size()), model.refusals);
    UndoManager& undo = interface_->windows[0]->undoManager();
    ASSERT_EQ(undo.canUndo(), !model.undo.empty());
    ASSERT_EQ(undo.canRedo(), !model.redo.empty());
    ASSERT_EQ(undo.undoActionName(), model.undo.empty() ? "" : model.undo.back().name);
    ASSERT_EQ(undo.redoActionName(), model.redo.empty() ? "" : model.redo.back().name);
  }

  std::shared_ptr<QFViewController> controller;
  std::vector<ErrorPtr> alerts;
};

}  // namespace

TEST_F(RandomMovesTest, CommandsUndosAndRedosAgreeWithAModelOfTheFolders) {
  useTemporaryAllUsersFolder();
  const std::string names[] = {"N0.keylayout", "N1.bundle",    "N2.keylayout", "N3.keylayout",
                               "N4.bundle",    "N5.keylayout", "N6.keylayout", "N7.keylayout",
                               "N8.bundle",    "N9.keylayout"};
  Model model;
  std::multiset<std::string> everything;
  std::mt19937 random(20240611);
  int made = 0;
  // Some names in two of the three folders, so that moves meet their namesakes.
  for (int i = 0; i < static_cast<int>(std::size(names)); ++i) {
    const std::string& name = names[i];
    int first = static_cast<int>(random() % kLists);
    for (int list = first; list < first + (i < 4 ? 2 : 1); ++list) {
      std::string contents = "item " + std::to_string(made++);
      putItem(list % kLists, name, contents);
      model.folders[list % kLists][name] = contents;
      everything.insert(contents);
    }
  }
  controller = loadController();
  ASSERT_NE(controller, nullptr);
  Application::shared().setErrorPresenterForTesting(
      [this](const ErrorPtr& error) { alerts.push_back(error); });
  Window& window = *interface_->windows[0];
  std::shared_ptr<Menu> file = fileMenu();
  ASSERT_NE(file, nullptr);

  // One command, as the user gives it from a context menu or the File menu, and what the
  // model expects of it: the move, or none.
  auto command = [&](Group& group) {
    const LayoutCommand& row = layoutCommands[random() % 3];
    const int destination = listIndex(row.destination);
    const int sources[] = {listIndex(row.firstSource.list), listIndex(row.secondSource.list)};
    std::shared_ptr<MenuItem> item;
    int source = -1;
    long chosen = -1;
    if (random() % 2 == 0) {  // a right-click on a row (or below the last) of a source
      source = sources[random() % 2];
      long rows = static_cast<long>(model.folders[source].size());
      chosen = static_cast<long>(random() % (rows + 2)) - 1;
      table(source)->setClickedRow(chosen);
      item = contextMenu(source)->itemWithTag(rawValue(row.item));
    } else {  // the File menu, on the focused list's selection
      int focused = static_cast<int>(random() % (kLists + 1));
      long rows = focused < kLists ? static_cast<long>(model.folders[focused].size()) : 0;
      chosen = static_cast<long>(random() % (rows + 1)) - 1;
      if (focused < kLists) {
        table(focused)->deselectAll();
        if (chosen >= 0) table(focused)->selectRowIndexes({chosen}, false);
        window.makeFirstResponder(table(focused).get());
        if (focused == sources[0] || focused == sources[1]) source = focused;
      } else {
        window.makeFirstResponder(nullptr);
      }
      item = file->itemWithTag(rawValue(row.item));
    }
    ASSERT_NE(item, nullptr);
    Menu::performActionForItem(item);
    for (int list = 0; list < kLists; ++list) table(list)->setClickedRow(-1);

    if (source < 0 || chosen < 0 || chosen >= static_cast<long>(model.folders[source].size())) {
      return;
    }
    auto entry = model.folders[source].begin();
    std::advance(entry, chosen);
    Move move{source, destination, entry->first};
    model.attempt(move);
    group.moves.push_back(move);
    group.name = row.undoName;
  };

  for (int step = 0; step < kSteps; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    unsigned kind = random() % 8;
    if (kind < 4) {  // one event: one command, or now and then two
      Group group;
      command(group);
      if (kind == 0) command(group);
      if (!group.moves.empty()) {
        model.undo.push_back(group);
        model.redo.clear();
      }
    } else if (kind < 6) {
      window.undoManager().undo();
      model.undoGroup();
    } else {
      window.undoManager().redo();
      model.redoGroup();
    }
    endEvent();
    check(model, everything);
    if (HasFatalFailure()) return;
  }
  // A run that moved little or met no namesake would prove little.
  EXPECT_GT(model.moves, 100);
  EXPECT_GT(model.refusals, 10);
}
