// The operating system's version; see process_info.h.
#include "platform/process_info.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <optional>

namespace platform {
namespace {

std::optional<OperatingSystemVersion>& testVersion() {
  static std::optional<OperatingSystemVersion> version;
  return version;
}

}  // namespace

OperatingSystemVersion operatingSystemVersion() {
  if (testVersion()) return *testVersion();
  OperatingSystemVersion version;
  utsname name{};
  if (uname(&name) != 0) return version;
  // "6.1.0-18-amd64": the leading numbers, up to the first part that is not one.
  const char* text = name.release;
  long* parts[] = {&version.majorVersion, &version.minorVersion, &version.patchVersion};
  for (long* part : parts) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text) break;
    *part = value;
    if (*end != '.') break;
    text = end + 1;
  }
  return version;
}

void setOperatingSystemVersionForTesting(OperatingSystemVersion version) {
  testVersion() = version;
}

void clearOperatingSystemVersionForTesting() { testVersion().reset(); }

}  // namespace platform
