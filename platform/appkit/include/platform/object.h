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
#include <tuple>
#include <utility>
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
  // nothing happens) when it does not, or when the arguments are not of the types that a
  // typed method takes, where the platform would raise an exception.
  bool perform(std::string_view selector, const Arguments& arguments = {});
  // True when perform() would run a method for `selector` with `arguments`.
  bool canPerform(std::string_view selector, const Arguments& arguments) const;

  // Connects the outlet `key` to `value`. False when the object has no such outlet, which
  // the platform would raise as an exception; nothing is changed then.
  bool setValueForKey(std::string_view key, std::shared_ptr<Object> value);
  bool hasOutlet(std::string_view key) const;

 protected:
  using Method = std::function<void(const Arguments&)>;
  // Whether a typed method takes these arguments; none for a method that takes any.
  using ArgumentCheck = std::function<bool(const Arguments&)>;
  using OutletSetter = std::function<void(std::shared_ptr<Object>)>;

  // Makes `selector` answered by `method`, whatever the arguments; a later registration
  // of the same selector replaces the earlier one, as an override does.
  void registerMethod(std::string selector, Method method);
  // Makes `selector` answered by `method` only for exactly the argument types Ts, in
  // order: a message with other arguments (fewer, more, or of another type, such as a
  // string literal for a std::string) is refused instead of read as defaults.
  template <typename... Ts, typename F>
  void registerTypedMethod(std::string selector, F method);
  void registerOutlet(std::string key, OutletSetter setter);

 private:
  struct Entry {
    Method method;
    ArgumentCheck accepts;
  };
  template <typename... Ts, std::size_t... I>
  static bool argumentsAre(const Arguments& arguments, std::index_sequence<I...>) {
    return arguments.size() == sizeof...(Ts) && (... && (arguments[I].type() == typeid(Ts)));
  }

  std::map<std::string, Entry, std::less<>> methods_;
  std::map<std::string, OutletSetter, std::less<>> outlets_;
};

template <typename... Ts, typename F>
void Object::registerTypedMethod(std::string selector, F method) {
  auto accepts = [](const Arguments& arguments) {
    return argumentsAre<Ts...>(arguments, std::index_sequence_for<Ts...>{});
  };
  auto call = [method = std::move(method)](const Arguments& arguments) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      method(*std::any_cast<Ts>(&arguments[I])...);
    }
    (std::index_sequence_for<Ts...>{});
  };
  methods_[std::move(selector)] = {std::move(call), std::move(accepts)};
}

// The argument at `index` if it is a T; null when it is absent or of another type.
template <typename T>
const T* argument(const Arguments& arguments, size_t index) {
  if (index >= arguments.size()) return nullptr;
  return std::any_cast<T>(&arguments[index]);
}

// The object argument of an action message: its sender, or null.
inline std::shared_ptr<Object> senderArgument(const Arguments& arguments) {
  const auto* sender = argument<std::shared_ptr<Object>>(arguments, 0);
  return sender ? *sender : nullptr;
}

}  // namespace platform
