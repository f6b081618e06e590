// Watches whole folder trees with inotify and turns the kernel's events into changes.
//
// inotify watches one folder at a time, so each tree needs a watch on every folder in it,
// kept in step as folders appear, move and vanish. A root that does not exist (yet) is
// awaited through its nearest existing ancestor; the folders above every root are watched
// for being moved or deleted, so that a root that goes away is awaited again. Running out
// of watches keeps what is watched and goes on. A root that is not absolute is never
// watched.
#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform::events_detail {

// Valid only during the call of the sink that is given it.
struct FolderChange {
  std::string_view folder;  // the folder in which something changed (what a batch reports)
  std::string_view name;    // the item in `folder` that changed; empty for `folder` itself
  bool mustRescan = false;  // the kernel dropped events: anything below `folder` may differ
};

class FolderWatch {
 public:
  using Sink = std::function<void(const FolderChange&)>;

  explicit FolderWatch(std::vector<std::string> roots);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // Opens the inotify instance and watches the roots. False when the kernel gives no
  // instance (the per-user or per-process limit); running out of watches is not a failure.
  bool open();
  // The non-blocking inotify descriptor, or -1 before open().
  int descriptor() const { return fd_; }
  // Reads every queued event, updates the watches and hands each change to `sink`.
  void readAll(const Sink& sink);

  // How many folders are watched (for tests).
  std::size_t watchCount() const { return dirs_.size(); }

 private:
  struct Dir {
    std::string path;
    std::set<std::size_t> trees;     // roots whose tree holds this folder
    std::set<std::size_t> awaiting;  // missing roots awaited through this folder
    std::set<std::size_t> guarding;  // roots below this folder
    std::uint32_t mask = 0;
  };

  // Only an absolute root names a folder whatever the current folder is; the others are
  // never watched.
  bool usable(std::size_t root) const { return roots_[root].starts_with('/'); }
  bool resolveRoot(std::size_t root);
  int watch(const std::string& path, std::uint32_t mask);
  void addTree(const std::string& path, const std::set<std::size_t>& trees, std::set<int>* visited,
               const Sink* reportFilled);
  void moveTree(const std::string& from, const std::string& to, const std::set<std::size_t>& trees);
  void dropTree(const std::string& path);
  void handle(int wd, std::uint32_t mask, std::uint32_t cookie, const char* name, const Sink& sink);
  void rootsChanged(const std::set<std::size_t>& roots, const Sink& sink);
  void overflow(const Sink& sink);

  std::vector<std::string> roots_;
  std::vector<bool> present_;
  std::unordered_map<int, Dir> dirs_;
  std::unordered_map<std::uint32_t, std::string> movedFrom_;  // cookie -> old folder path
  std::vector<char> buffer_;
  int fd_ = -1;
};

}  // namespace platform::events_detail
