// The responder chain: the objects that take keyboard focus and the path along which an
// action without a target travels (focused view, its superviews, their view controller,
// the window, the application, its delegate).
#pragma once

#include <string_view>

#include "platform/object.h"

namespace platform {

class Responder : public Object {
 public:
  // The next object along the chain, or null at its end. Not owned.
  virtual Responder* nextResponder() const { return nullptr; }

  // Whether a window may make this object its first responder. Views answer false unless
  // they take focus (tables do).
  virtual bool acceptsFirstResponder() const { return false; }

  // The first object from this one along the chain that answers `selector`, or null.
  Responder* responderForSelector(std::string_view selector);

  // Sends `selector` with `sender` to the first object along the chain that answers it.
  // False when none does; nothing happens then.
  bool tryToPerform(std::string_view selector, std::shared_ptr<Object> sender);
};

}  // namespace platform
