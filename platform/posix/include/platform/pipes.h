// Reading a child process's two output pipes.
#pragma once

#include <string>

namespace platform {

// Reads `outFd` into `out` and `errFd` into `err` until both reach their ends, whichever
// fills first, so that a child writing much to one never blocks on the other. Closes both
// descriptors. A read error ends that pipe as its end would.
void readPipesToEnd(int outFd, int errFd, std::string& out, std::string& err);

}  // namespace platform
