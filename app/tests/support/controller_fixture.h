// The fixture of the controller's tests: a temporary home, a fresh layout storage and
// application, images from the built package, and the package's real main interface file.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyboard_storage.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "platform/interface_file.h"
#include "platform/menu.h"
#include "platform/process_info.h"
#include "platform/run_loop.h"
#include "testing/temp_dir.h"
#include "view_controller.h"

// The package the build lays out.
inline const platform::Bundle& builtPackage() {
  static platform::Bundle bundle(QF_BUNDLE_DIR "/Contents/MacOS/Quillfold");
  return bundle;
}

// Counts the reloads of the tables it watches: one refresh reloads each table once.
struct ReloadCounter : platform::TableViewObserver {
  int reloads = 0;
  void tableViewDidReloadData(platform::TableView&) override { ++reloads; }
  void tableViewSelectionDidChange(platform::TableView&) override {}
};

// The names that `table` shows, top to bottom, as its data source gives them.
inline std::vector<std::string> shownNames(platform::TableView& table) {
  std::vector<std::string> names;
  for (long row = 0; row < table.numberOfRows(); ++row) {
    names.push_back(table.objectValueForRow(nullptr, row).value_or("?"));
  }
  return names;
}

class ControllerFixture : public ::testing::Test {
 protected:
  ControllerFixture() {
    QFKeyboardStorage::resetSharedForTesting();
    platform::setOperatingSystemVersionForTesting({6, 1, 0});  // the home folder from $HOME
    platform::Application::shared().resetForTesting();
    platform::Image::setBundleForTesting(&builtPackage());
  }
  ~ControllerFixture() override {
    QFKeyboardStorage::setSystemFolderForTesting(std::nullopt);
    interface_.reset();
    platform::Application::shared().resetForTesting();
    platform::Image::setBundleForTesting(nullptr);
    QFKeyboardStorage::resetSharedForTesting();
    platform::clearOperatingSystemVersionForTesting();
  }

  std::string documents() const { return home_.home() + "/Documents"; }
  std::string userLayouts() const { return home_.home() + "/Library/Keyboard Layouts"; }
  // A folder of the temporary home in place of the fixed all-users folder, which tests may
  // not fill; in effect for the storage made after useTemporaryAllUsersFolder().
  std::string allUsers() const { return home_.root() / "all users"; }
  void useTemporaryAllUsersFolder() const {
    QFKeyboardStorage::setSystemFolderForTesting(allUsers());
  }

  // Loads the package's main interface file, which loads the controller's view, and gives
  // the controller (null, with a failure, when the file does not load). The application
  // gets the file's main menu and windows, as at launch, so that actions travel the
  // responder chain and each event's undo group closes at endEvent().
  std::shared_ptr<QFViewController> loadController() {
    std::string error;
    interface_ =
        platform::loadInterfaceFile(builtPackage().resourcesPath() + "/Main.interface", &error);
    EXPECT_TRUE(interface_) << error;
    if (!interface_) return nullptr;
    platform::Application& application = platform::Application::shared();
    application.setMainMenu(interface_->mainMenu);
    for (const auto& window : interface_->windows) application.addWindow(window);
    return std::dynamic_pointer_cast<QFViewController>(interface_->objectWithId("controller"));
  }

  // The main menu's "File" menu, or null.
  std::shared_ptr<platform::Menu> fileMenu() const {
    for (const auto& item : interface_->mainMenu->items()) {
      if (item->submenu() && item->submenu()->title() == "File") return item->submenu();
    }
    return nullptr;
  }

  // Lets go of everything the interface file made, also where the application held it.
  void unloadController() {
    platform::Application::shared().resetForTesting();
    interface_.reset();
  }

  // What the backend does when a pass of the event loop ends.
  static void endEvent() { platform::Application::shared().eventPassDidEnd(); }

  testing_support::TemporaryHome home_;
  std::optional<platform::LoadedInterface> interface_;
};

// The same on a main run loop whose clock stands still until a test moves it, so that the
// folder events' latency passes without waiting. Subclasses drop the controller (and the
// stream it owns) before this fixture puts the steady clock back.
class ClockedControllerFixture : public ControllerFixture {
 protected:
  ClockedControllerFixture() { platform::RunLoop::main().setClock(clock); }
  ~ClockedControllerFixture() override {
    controller.reset();
    interface_.reset();
    platform::RunLoop::main().setClock(nullptr);
  }

  // What the main loop does with what the kernel queued, before and after the latency.
  void pass() { platform::RunLoop::main().performPending(); }
  void settle() {
    pass();
    clock->advance(std::chrono::seconds(2));
    pass();
  }

  std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
  std::shared_ptr<QFViewController> controller;
};
