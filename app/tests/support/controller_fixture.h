// The fixture of the controller's tests: a temporary home, a fresh layout storage and
// application, images from the built package, and the package's real main interface file.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "keyboard_storage.h"
#include "platform/application.h"
#include "platform/bundle.h"
#include "platform/image.h"
#include "platform/interface_file.h"
#include "platform/process_info.h"
#include "testing/temp_dir.h"
#include "view_controller.h"

// The package the build lays out.
inline const platform::Bundle& builtPackage() {
  static platform::Bundle bundle(QF_BUNDLE_DIR "/Contents/MacOS/Quillfold");
  return bundle;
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
    interface_.reset();
    platform::Application::shared().resetForTesting();
    platform::Image::setBundleForTesting(nullptr);
    QFKeyboardStorage::resetSharedForTesting();
    platform::clearOperatingSystemVersionForTesting();
  }

  std::string documents() const { return home_.home() + "/Documents"; }
  std::string userLayouts() const { return home_.home() + "/Library/Keyboard Layouts"; }

  // Loads the package's main interface file, which loads the controller's view, and gives
  // the controller (null, with a failure, when the file does not load).
  std::shared_ptr<QFViewController> loadController() {
    std::string error;
    interface_ =
        platform::loadInterfaceFile(builtPackage().resourcesPath() + "/Main.interface", &error);
    EXPECT_TRUE(interface_) << error;
    if (!interface_) return nullptr;
    return std::dynamic_pointer_cast<QFViewController>(interface_->objectWithId("controller"));
  }

  testing_support::TemporaryHome home_;
  std::optional<platform::LoadedInterface> interface_;
};
