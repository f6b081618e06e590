// Messages by selector text and outlets by name; see object.h.
#include "platform/object.h"

namespace platform {

bool Object::respondsToSelector(std::string_view selector) const {
  return methods_.find(selector) != methods_.end();
}

bool Object::canPerform(std::string_view selector, const Arguments& arguments) const {
  auto found = methods_.find(selector);
  if (found == methods_.end()) return false;
  return !found->second.accepts || found->second.accepts(arguments);
}

bool Object::perform(std::string_view selector, const Arguments& arguments) {
  if (!canPerform(selector, arguments)) return false;
  // A copy, so that a method that re-registers itself while it runs stays whole.
  Method method = methods_.find(selector)->second.method;
  method(arguments);
  return true;
}

bool Object::setValueForKey(std::string_view key, std::shared_ptr<Object> value) {
  auto found = outlets_.find(key);
  if (found == outlets_.end()) return false;
  found->second(std::move(value));
  return true;
}

bool Object::hasOutlet(std::string_view key) const { return outlets_.find(key) != outlets_.end(); }

void Object::registerMethod(std::string selector, Method method) {
  methods_[std::move(selector)] = {std::move(method), nullptr};
}

void Object::registerOutlet(std::string key, OutletSetter setter) {
  outlets_[std::move(key)] = std::move(setter);
}

}  // namespace platform
