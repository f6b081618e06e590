// The platform's form of a completion: an object, called with a Boolean and an error or
// none, that can travel as a message argument (an undo entry records it and sends it
// again on undo and redo).
//
// Copies share one function, so a completion can be recognised as the same object after
// it has been recorded and sent again.
#pragma once

#include <functional>
#include <memory>

#include "platform/error.h"

namespace platform {

class Completion {
 public:
  using Function = std::function<void(bool success, ErrorPtr error)>;

  Completion() = default;
  explicit Completion(Function function)
      : function_(function ? std::make_shared<const Function>(std::move(function)) : nullptr) {}

  // Calls the function with the Boolean and the error as they are; nothing when empty.
  void operator()(bool success, ErrorPtr error) const {
    if (function_) (*function_)(success, std::move(error));
  }
  explicit operator bool() const { return function_ != nullptr; }

  // The application's form: a function that calls this completion, keeping it alive.
  Function function() const {
    return [held = function_](bool success, ErrorPtr error) {
      if (held) (*held)(success, std::move(error));
    };
  }

  // The same object: one completion and its copies.
  friend bool operator==(const Completion& a, const Completion& b) {
    return a.function_ == b.function_;
  }

 private:
  std::shared_ptr<const Function> function_;
};

}  // namespace platform
