// Classes by name: how the main interface file makes the application's own objects.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Coder;
class Object;

// Makes an object from its interface-file entry; null when its initialiser fails.
using ClassFactory = std::function<std::shared_ptr<Object>(const Coder&)>;

// Makes `name` known; a second registration of a name replaces the first. Returns true,
// so that a file can register a class in the initialiser of a constant.
bool registerClass(std::string name, ClassFactory factory);

// The factory registered for `name`, or an empty function.
ClassFactory classNamed(std::string_view name);

}  // namespace platform
