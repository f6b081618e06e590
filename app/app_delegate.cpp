// The application's delegate; see app_delegate.h.
#include "app_delegate.h"

#include "platform/class_registry.h"

namespace {

// Registers a factory for AppDelegate during static initialization, so the class can be created by
// name; both application callbacks do nothing.
const bool registered = platform::registerClass(
    "AppDelegate", [](const platform::Coder&) { return std::make_shared<AppDelegate>(); });

}  // namespace

void AppDelegate::applicationDidFinishLaunching(const platform::Notification&) {}

void AppDelegate::applicationWillTerminate(const platform::Notification&) {}
