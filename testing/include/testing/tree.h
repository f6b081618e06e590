// Test helpers for whole trees of items: a text that describes a tree exactly (so that
// "left whole" and "arrived whole" are one comparison), and a second file system to move
// across.
#pragma once

#include <optional>
#include <string>

namespace testing_support {

// Every item at and below `path`, one line each in name order: its path relative to
// `path`, its kind, its mode bits, and its contents (a file), its target (a link) or
// nothing (a folder). With `withTimes`, also its modification time in nanoseconds.
// "absent" when nothing is at `path`.
std::string describeTree(const std::string& path, bool withTimes = false);

// A folder on another device than `path` (a memory file system) where one exists;
// otherwise none, and the test that needs it skips.
std::optional<std::string> otherDeviceThan(const std::string& path);

}  // namespace testing_support
