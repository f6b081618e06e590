// The responder chain; see responder.h.
#include "platform/responder.h"

namespace platform {

// Walks from this responder along nextResponder and stops at the first one that has a method for
// the selector, so the nearest handler wins. tryToPerform returns false when the walk ends at
// null.
Responder* Responder::responderForSelector(std::string_view selector) {
  for (Responder* responder = this; responder != nullptr; responder = responder->nextResponder()) {
    if (responder->respondsToSelector(selector)) return responder;
  }
  return nullptr;
}

bool Responder::tryToPerform(std::string_view selector, std::shared_ptr<Object> sender) {
  Responder* target = responderForSelector(selector);
  if (target == nullptr) return false;
  return target->perform(selector, {std::move(sender)});
}

}  // namespace platform
