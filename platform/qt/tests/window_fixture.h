// The fixture of the window tests: the real window, launched from the package's main
// interface over a prepared temporary home, and ways to reach its widgets.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <memory>
#include <string>

#include "keyboard_storage.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "platform/process_info.h"
#include "qt_application.h"
#include "table_widget.h"
#include "testing/temp_dir.h"
#include "view_controller.h"
#include "window_widget.h"

namespace window_fixture {

using namespace platform;
using platform::qt::TableWidget;
using testing_support::writeFile;

inline const Bundle& package() {
  static Bundle bundle(QF_BUNDLE_DIR "/Contents/MacOS/Quillfold");
  return bundle;
}

// The real window over an empty temporary home.
class LaunchFixture : public ::testing::Test {
 protected:
  LaunchFixture() {
    QFKeyboardStorage::resetSharedForTesting();
    setOperatingSystemVersionForTesting({6, 1, 0});  // the home folder from $HOME
    Image::setBundleForTesting(&package());
  }
  ~LaunchFixture() override {
    application_.reset();
    QFKeyboardStorage::setSystemFolderForTesting(std::nullopt);
    Image::setBundleForTesting(nullptr);
    QFKeyboardStorage::resetSharedForTesting();
    clearOperatingSystemVersionForTesting();
  }

  std::string documents() const { return home_.home() + "/Documents"; }
  std::string userLayouts() const { return home_.home() + "/Library/Keyboard Layouts"; }

  // Launches the application and gives its window's widget, shown and active.
  qt::WindowWidget* launch() {
    application_ = std::make_unique<qt::QtApplication>();
    std::string error;
    EXPECT_TRUE(application_->launch(package(), &error)) << error;
    if (Application::shared().windows().empty()) return nullptr;
    qt::WindowWidget* widget = application_->widgetFor(Application::shared().windows()[0].get());
    if (widget && QTest::qWaitForWindowExposed(widget)) {
      widget->activateWindow();
      EXPECT_TRUE(QTest::qWaitForWindowActive(widget));
    }
    return widget;
  }

  QFViewController& controller() {
    return dynamic_cast<QFViewController&>(
        *Application::shared().windows()[0]->contentViewController());
  }

  TableWidget* tableWidget(qt::WindowWidget* window, const std::shared_ptr<TableView>& table) {
    return window->widgetForTable(table.get());
  }

  static QStringList column(TableWidget* widget, int column, int role = Qt::DisplayRole) {
    QStringList values;
    for (int row = 0; row < widget->model()->rowCount(); ++row) {
      values << widget->model()->index(row, column).data(role).toString();
    }
    return values;
  }

  static int nameColumn(TableWidget* widget) {
    const auto& columns = widget->table().tableColumns();
    for (size_t i = 0; i < columns.size(); ++i) {
      if (columns[i]->identifier() == layoutColumnID) return static_cast<int>(i);
    }
    return -1;
  }

  // The window's menu of `title` in its menu bar, or null.
  static QMenu* menuNamed(qt::WindowWidget* window, const QString& title) {
    for (QAction* action : window->menuBar()->actions()) {
      if (action->text() == title) return action->menu();
    }
    return nullptr;
  }
  // The item of `menu` titled `text`, or null.
  static QAction* actionNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
      if (action->text() == text) return action;
    }
    return nullptr;
  }

  testing_support::TemporaryHome home_;
  std::unique_ptr<qt::QtApplication> application_;
};

// The real window over a temporary home with a few layouts in the uninstalled folder and
// one in the current user's.
class WindowTest : public LaunchFixture {
 protected:
  WindowTest() {
    for (const char* name : {"a.b.keylayout", "Extra.bundle", "notes.txt", "beta.keylayout"}) {
      writeFile(documents() + "/" + name);
    }
    writeFile(userLayouts() + "/Mine.keylayout");
  }
};

}  // namespace window_fixture
