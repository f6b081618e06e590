// Classes by name; see class_registry.h.
#include "platform/class_registry.h"

#include <map>

namespace platform {
namespace {

// Keeps the factories that make objects by class name, in a table built on first use so that
// registrations can run during static initialisation.
std::map<std::string, ClassFactory, std::less<>>& registry() {
  static std::map<std::string, ClassFactory, std::less<>> classes;
  return classes;
}

}  // namespace

bool registerClass(std::string name, ClassFactory factory) {
  // A later registration under the same name replaces the earlier one.
  registry()[std::move(name)] = std::move(factory);
  return true;
}

ClassFactory classNamed(std::string_view name) {
  auto found = registry().find(name);
  return found == registry().end() ? ClassFactory() : found->second;
}

}  // namespace platform
