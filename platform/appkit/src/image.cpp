// Named images; see image.h.
#include "platform/image.h"

#include <map>

#include "platform/bundle.h"

namespace platform {
namespace {

// Finds images by name and keeps each result, misses included, in one shared catalog.
// Image::imageNamed() answers from the catalog and calls lookUp() only for a new name.
// Descriptions are stored apart from the images, so one can be set before or after its image is
// made.
struct ImageCatalog {
  const Bundle* bundle = nullptr;
  std::map<std::string, std::shared_ptr<Image>, std::less<>> images;  // null: known missing
  std::map<std::string, std::string, std::less<>> descriptions;
};

ImageCatalog& catalog() {
  static ImageCatalog shared;
  return shared;
}

std::shared_ptr<Image> lookUp(std::string_view name) {
  if (name.empty()) return nullptr;
  if (name == kImageNameFolder) {
    return std::make_shared<Image>(std::string(name), Image::Source::SystemFolder, "");
  }
  const Bundle& bundle = catalog().bundle ? *catalog().bundle : Bundle::mainBundle();
  std::string base(name);
  // For "star" this tries star.svg, star.png, then star. The bare name comes last and serves names
  // that carry their own extension, such as "logo.gif".
  for (const std::string& candidate : {base + ".svg", base + ".png", base}) {
    if (auto url = bundle.urlForResource(candidate)) {
      return std::make_shared<Image>(base, Image::Source::File, url->path());
    }
  }
  return nullptr;
}

}  // namespace

Image::Image(std::string name, Source source, std::string path)
    : name_(std::move(name)), source_(source), path_(std::move(path)) {
  auto found = catalog().descriptions.find(name_);
  if (found != catalog().descriptions.end()) accessibilityDescription_ = found->second;
}

std::shared_ptr<Image> Image::imageNamed(std::string_view name) {
  auto& images = catalog().images;
  auto found = images.find(name);
  if (found != images.end()) return found->second;
  auto image = lookUp(name);
  images.emplace(std::string(name), image);
  return image;
}

void Image::setAccessibilityDescriptionForName(std::string_view name, std::string description) {
  auto& shared = catalog();
  auto found = shared.images.find(name);
  // The entry may be null, for a name already looked up without success.
  if (found != shared.images.end() && found->second) {
    found->second->accessibilityDescription_ = description;
  }
  shared.descriptions[std::string(name)] = std::move(description);
}

void Image::setBundleForTesting(const Bundle* bundle) {
  // Cached images and misses came from the former bundle, so they must go; descriptions stay.
  catalog().bundle = bundle;
  catalog().images.clear();
}

}  // namespace platform
