// The pasteboard of a drag: the data it carries, by type, as bytes.
//
// URLs travel in the desktop's convention for dragged files, a text/uri-list (RFC 2483):
// one URI a line, each line ended by CRLF, bytes outside the unreserved set
// percent-encoded, "#" starting a comment line. The bytes are kept as they came, so that
// names that are not UTF-8 survive. Unlike the platform's pasteboard there are no items
// with several representations and no lazy providers: a type holds its bytes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url.h"

namespace platform {

// The pasteboard type of a list of URLs.
inline constexpr const char* kPasteboardTypeURIList = "text/uri-list";

class Pasteboard {
 public:
  // Empties the pasteboard of every type.
  void clearContents();

  // Adds `objects` after the URLs already on the pasteboard, each as one line of the
  // text/uri-list (its absoluteString() and CRLF). Nothing else is written. Gives true:
  // every URL has a text form.
  bool writeObjects(const std::vector<Url>& objects);

  // Puts `data` under `type`, replacing what that type held (how the backend fills the
  // pasteboard of a drop).
  void setData(std::string data, std::string type);
  // The bytes held under `type`, or none.
  std::optional<std::string> dataForType(std::string_view type) const;
  // The types held, in the order in which they were first written.
  const std::vector<std::string>& types() const { return types_; }

 private:
  std::map<std::string, std::string, std::less<>> data_;
  std::vector<std::string> types_;
};

// The URI texts of a text/uri-list, in order: a line ends at LF, with a CR before it
// dropped (senders that end lines with a bare LF are read too); empty lines and comment
// lines are passed over; every other byte of a line is kept. Whether a text is a URL is
// for Url::fromString() to say.
std::vector<std::string> uriListEntries(std::string_view list);

}  // namespace platform
