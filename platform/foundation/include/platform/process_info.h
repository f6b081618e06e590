// Facts about the running process and its operating system.
#pragma once

namespace platform {

struct OperatingSystemVersion {
  long majorVersion = 0;
  long minorVersion = 0;
  long patchVersion = 0;
};

// The running operating system's version. On Linux that is the kernel's release
// (uname), the one version the system itself reports; missing parts are 0.
OperatingSystemVersion operatingSystemVersion();

// Makes operatingSystemVersion() answer `version` from now on (tests only).
void setOperatingSystemVersionForTesting(OperatingSystemVersion version);
void clearOperatingSystemVersionForTesting();

}  // namespace platform
