// The application package, found from the running executable's own path:
//   <name>.app/Contents/MacOS/<executable>, <name>.app/Contents/Resources/...
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/url.h"

namespace platform {

class Bundle {
 public:
  // The package that holds the running executable. When the executable does not lie in a
  // package's Contents/MacOS folder, the folder that holds it stands in for that folder.
  static Bundle& mainBundle();

  // Makes mainBundle() the package that holds `executablePath`, as if that were the running
  // executable (tests only: a test program lies in no package).
  static void setMainBundleForTesting(const std::string& executablePath);
  static void resetMainBundleForTesting();

  // Contents/MacOS/<name> when it exists and is executable by this process; else none.
  std::optional<Url> urlForAuxiliaryExecutable(std::string_view name) const;

  // Contents/Resources/<name> when it exists; else none.
  std::optional<Url> urlForResource(std::string_view name) const;

  const std::string& bundlePath() const { return bundlePath_; }
  const std::string& executablesPath() const { return executablesPath_; }
  const std::string& resourcesPath() const { return resourcesPath_; }

  // The bundle identifier, the domain of the user defaults.
  static constexpr const char* kIdentifier = "org.tolvane.Quillfold";

  explicit Bundle(std::string executablePath);

 private:
  std::string bundlePath_;
  std::string executablesPath_;
  std::string resourcesPath_;
};

}  // namespace platform
