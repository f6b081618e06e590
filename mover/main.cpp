// QFFileMover: moves one item from a source path to a destination path, and nothing else.
//
// The application runs it with administrator rights when its own move was refused, so it
// stays tiny: no options, no configuration, no environment, no output. Its caller learns
// the outcome only from the file system afterwards, so every run given two paths ends
// with status 0, whether or not the move worked.
#include <csignal>
#include <cstdio>

#include "platform/path.h"
#include "platform/safe_move.h"

namespace {

// Not 126 or 127: the privilege raise uses those for a refusal of its own.
constexpr int kUsageStatus = 64;

}  // namespace

int main(int argc, char** argv) {
  // Under an inherited limit on file size, a copy across file systems would otherwise end
  // the tool part-way and leave its partial copy; ignored, the write fails with EFBIG and
  // the move takes its copy back.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 3) {
    std::fputs("usage: QFFileMover source-path destination-path\n", stderr);
    return kUsageStatus;
  }
  // Further arguments are ignored; the error of a failed move is dropped.
  (void)platform::safeMove(platform::path::absolutePath(argv[1]),
                           platform::path::absolutePath(argv[2]));
  return 0;
}
