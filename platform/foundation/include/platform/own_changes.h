// Changes that this process makes to the file system itself.
//
// Folder-event streams that ignore the process's own changes need to tell them from other
// processes' changes, and the kernel's events do not say who made a change. So every
// operation of the layer that changes the file system brackets its work in an OwnChange,
// naming the paths it may touch; streams listen and drop the events that fall under those
// paths while the change is under way.
#pragma once

#include <string>
#include <vector>

namespace platform {

class OwnChangeListener {
 public:
  virtual ~OwnChangeListener() = default;
  // Called before the change starts: a listener reads what other processes did until now.
  virtual void ownChangeWillBegin(const std::vector<std::string>& paths) = 0;
  // Called once the change is done: a listener drops the events it caused.
  virtual void ownChangeDidEnd(const std::vector<std::string>& paths) = 0;
};

void addOwnChangeListener(OwnChangeListener* listener);
void removeOwnChangeListener(OwnChangeListener* listener);

// Brackets one change by this process; `paths` are absolute, and a change below any of
// them counts as part of it. Name every item the change makes, temporary ones included: a
// change outside the paths is reported as another process's. Changes may nest.
class OwnChange {
 public:
  explicit OwnChange(std::vector<std::string> paths);
  ~OwnChange();
  OwnChange(const OwnChange&) = delete;
  OwnChange& operator=(const OwnChange&) = delete;

 private:
  std::vector<std::string> paths_;
};

}  // namespace platform
