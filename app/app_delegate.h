// The application's delegate, made by the main interface file. It does nothing at launch
// or at termination; everything else is the platform's default, so closing the window
// does not end the application.
#pragma once

#include "platform/application.h"
#include "platform/object.h"

class AppDelegate : public platform::Object, public platform::ApplicationDelegate {
 public:
  AppDelegate() = default;

  void applicationDidFinishLaunching(const platform::Notification& notification) override;
  void applicationWillTerminate(const platform::Notification& notification) override;
};
