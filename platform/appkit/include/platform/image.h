// Named images: the application package's own pictures and the system's folder image.
//
// An image here is a description of where its picture comes from; the backend loads and
// draws it. Images are shared and looked up once per name, as the platform caches them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

class Bundle;

// The name of the system's folder image.
inline constexpr const char* kImageNameFolder = "NSFolder";

class Image {
 public:
  enum class Source { File, SystemFolder };

  // The image called `name`: a picture in the package's resources ("<name>.svg",
  // "<name>.png" or "<name>"), or the system image of that name. Null when there is none.
  // The same name gives the same object until the cache is emptied.
  static std::shared_ptr<Image> imageNamed(std::string_view name);

  // What assistive technologies say for images called `name` (the platform reads it from
  // the image's own data; here the main interface file gives it).
  static void setAccessibilityDescriptionForName(std::string_view name, std::string description);

  // Looks images up in `bundle` from now on instead of the main bundle, and empties the
  // cache; null goes back to the main bundle (tests only). The bundle is not owned.
  static void setBundleForTesting(const Bundle* bundle);

  Image(std::string name, Source source, std::string path);

  const std::string& name() const { return name_; }
  Source source() const { return source_; }
  // The picture's file for Source::File; empty otherwise.
  const std::string& path() const { return path_; }
  const std::string& accessibilityDescription() const { return accessibilityDescription_; }

 private:
  std::string name_;
  Source source_;
  std::string path_;
  std::string accessibilityDescription_;
};

}  // namespace platform
