// The object runtime's part that the application relies on: messages sent by selector
// text (menu actions, the responder chain, undo entries) and outlets set by name (the
// main interface file's connections).
//
// A class makes its messages and outlets known in its constructor. Everything here runs
// on the main thread.
#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments of one message, in the order of the selector's pieces.
using Arguments = std::vector<std::any>;

class Object : public std::enable_shared_from_this<Object> {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // True when this object answers `selector` (a full selector text: "undo:").
  bool respondsToSelector(std::string_view selector) const;

  // Sends `selector` with `arguments`. True when the object answers it; false (and
  // nothing happens) when it does not, where the platform would raise an exception.
  bool perform(std::string_view selector, const Arguments& arguments = {});

  // Connects the outlet `key` to `value`. False when the object has no such outlet, which
  // the platform would raise as an exception; nothing is changed then.
  bool setValueForKey(std::string_view key, std::shared_ptr<Object> value);
  bool hasOutlet(std::string_view key) const;

 protected:
  using Method = std::function<void(const Arguments&)>;
  using OutletSetter = std::function<void(std::shared_ptr<Object>)>;

  // Makes `selector` answered by `method`; a later registration of the same selector
  // replaces the earlier one, as an override does.
  void registerMethod(std::string selector, Method method);
  void registerOutlet(std::string key, OutletSetter setter);

 private:
  std::map<std::string, Method, std::less<>> methods_;
  std::map<std::string, OutletSetter, std::less<>> outlets_;
};

// The argument at `index` as a T, or a default T when it is absent or of another type.
template <typename T>
T argument(const Arguments& arguments, size_t index) {
  if (index >= arguments.size()) return T{};
  if (const T* value = std::any_cast<T>(&arguments[index])) return *value;
  return T{};
}

// The object argument of an action message: its sender, or null.
inline std::shared_ptr<Object> senderArgument(const Arguments& arguments) {
  return argument<std::shared_ptr<Object>>(arguments, 0);
}

}  // namespace platform
