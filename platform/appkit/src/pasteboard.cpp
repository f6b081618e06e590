// The pasteboard and the reading of a text/uri-list; see pasteboard.h.
#include "platform/pasteboard.h"

namespace platform {

// Keeps one string per type, beside a list of the types in the order they were first set, and
// splits a URI list into its entries. URLs are stored as text under the URI list type.
void Pasteboard::clearContents() {
  data_.clear();
  types_.clear();
}

bool Pasteboard::writeObjects(const std::vector<Url>& objects) {
  // Starts from the list already there, so a second call appends to the first.
  std::string list = dataForType(kPasteboardTypeURIList).value_or(std::string());
  for (const Url& url : objects) list += url.absoluteString() + "\r\n";
  setData(std::move(list), kPasteboardTypeURIList);
  return true;
}

void Pasteboard::setData(std::string data, std::string type) {
  auto found = data_.find(type);
  if (found != data_.end()) {
    found->second = std::move(data);
    return;
  }
  types_.push_back(type);
  data_.emplace(std::move(type), std::move(data));
}

std::optional<std::string> Pasteboard::dataForType(std::string_view type) const {
  auto found = data_.find(type);
  if (found == data_.end()) return std::nullopt;
  return found->second;
}

std::vector<std::string> uriListEntries(std::string_view list) {
  std::vector<std::string> entries;
  while (!list.empty()) {
    size_t end = list.find('\n');
    std::string_view line = list.substr(0, end);
    // The last line may lack a newline: the line is then the whole rest, and the emptied list ends
    // the loop.
    list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    entries.emplace_back(line);
  }
  return entries;
}

}  // namespace platform
