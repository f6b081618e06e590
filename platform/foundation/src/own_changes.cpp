// The listeners to this process's own file-system changes; see own_changes.h.
#include "platform/own_changes.h"

#include <algorithm>

namespace platform {
namespace {

// Keeps a process-wide list of listeners and tells them when a change of this process starts and
// ends. An OwnChange is a scope: its constructor announces the paths and its destructor reports
// the end with the same paths, so it must live as long as the change.
std::vector<OwnChangeListener*>& listeners() {
  static std::vector<OwnChangeListener*> all;
  return all;
}

}  // namespace

void addOwnChangeListener(OwnChangeListener* listener) { listeners().push_back(listener); }

void removeOwnChangeListener(OwnChangeListener* listener) {
  auto& all = listeners();
  all.erase(std::remove(all.begin(), all.end(), listener), all.end());
}

OwnChange::OwnChange(std::vector<std::string> paths) : paths_(std::move(paths)) {
  // Goes over a copy, so that a listener adding or removing listeners during the call does not
  // invalidate the loop.
  for (OwnChangeListener* listener : std::vector<OwnChangeListener*>(listeners())) {
    listener->ownChangeWillBegin(paths_);
  }
}

OwnChange::~OwnChange() {
  for (OwnChangeListener* listener : std::vector<OwnChangeListener*>(listeners())) {
    listener->ownChangeDidEnd(paths_);
  }
}

}  // namespace platform
