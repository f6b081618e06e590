// URLs; see url.h.
#include "platform/url.h"

#include <unistd.h>

#include <cctype>

#include "platform/path.h"

namespace platform {
namespace {

// Bytes that absoluteString writes as they stand. The slash counts as one of them, so path
// separators stay separators. The tests are spelled out for ASCII, so no byte of a multi-byte
// UTF-8 character passes.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~' || c == '/';
}

// Gives -1 for a character that is no hex digit, which percentDecoded takes as a sign to keep the
// percent sign as text.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An escape that is cut short or not hex is kept literally, so decoding cannot fail: "%41%4" gives
// "A%4". The result is raw bytes and may hold a zero byte or invalid UTF-8.
std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hexValue(text[i + 1]);
      int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        // Two here and one from the loop step past the three characters of the escape.
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// A letter first, then letters, digits, "+", "-" or "."; "1a" is refused. Only ASCII passes, so
// fromString can give these characters to tolower directly.
bool isSchemeText(std::string_view scheme) {
  if (scheme.empty()) return false;
  for (size_t i = 0; i < scheme.size(); ++i) {
    char c = scheme[i];
    bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!alpha && (i == 0 || !other)) return false;
  }
  return true;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Whether a file URL's host names this computer (host names ignore case).
bool isThisComputer(std::string_view host) {
  if (equalsIgnoringCase(host, "localhost")) return true;
  // One byte less than the buffer is offered, so the name ends in a zero even if it was cut short.
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return false;
  return equalsIgnoringCase(host, name);
}

}  // namespace

Url Url::fileURLWithPath(std::string_view path, bool isDirectory) {
  return Url("file", "", path::absolutePath(path), isDirectory);
}

// The text is split before it is decoded, so an escaped "%3F" or "%23" ends up as a character of
// the path and does not cut it off. Query and fragment are dropped. Only a missing or malformed
// scheme gives nullopt.
std::optional<Url> Url::fromString(std::string_view text) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos || !isSchemeText(text.substr(0, colon))) return std::nullopt;
  std::string scheme;
  for (char c : text.substr(0, colon)) scheme.push_back(static_cast<char>(std::tolower(c)));
  std::string_view rest = text.substr(colon + 1);
  std::string authority;
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    authority = std::string(rest.substr(0, slash));
    // Without a slash all of the rest was the authority; substr(npos) would throw.
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  size_t query = rest.find_first_of("?#");
  if (query != std::string_view::npos) rest = rest.substr(0, query);
  std::string decoded = percentDecoded(rest);
  // The trailing slash becomes the directory flag, which must be read before the path is changed
  // below. The root "/" alone does not set it.
  bool directory = decoded.size() > 1 && decoded.back() == '/';
  if (scheme == "file") {
    // A host that is another computer stays in the authority, and that is what makes
    // isLocalFileURL refuse the URL.
    if (isThisComputer(authority)) authority.clear();
    decoded = path::standardized(decoded.empty() ? "/" : decoded);
  } else if (directory) {
    decoded.pop_back();
  }
  return Url(std::move(scheme), std::move(authority), std::move(decoded), directory);
}

bool Url::isLocalFileURL() const {
  return isFileURL() && authority_.empty() && !path_.empty() && path_.front() == '/';
}

std::string Url::lastPathComponent() const { return path::lastPathComponent(path_); }

std::string Url::pathExtension() const { return path::pathExtension(path_); }

Url Url::appendingPathComponent(std::string_view component, bool isDirectory) const {
  // The common case, a plain name onto a clean path, needs none of the general rules.
  if (!component.empty() && component.find('/') == std::string_view::npos && !path_.empty() &&
      (path_.size() == 1 || path_.back() != '/')) {
    std::string joined;
    joined.reserve(path_.size() + 1 + component.size());
    joined.append(path_);
    // The root already ends in its separator: "/" and "a" give "/a", not "//a".
    if (path_ != "/") joined.push_back('/');
    joined.append(component);
    return Url(scheme_, authority_, std::move(joined), isDirectory);
  }
  return Url(scheme_, authority_, path::appendingPathComponent(path_, component), isDirectory);
}

Url Url::deletingLastPathComponent() const {
  return Url(scheme_, authority_, path::deletingLastPathComponent(path_), true);
}

std::string Url::absoluteString() const {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = scheme_ + "://" + authority_;
  // The unsigned type matters: a byte such as 0xC3 must index kHex as 12 and 3, giving "%C3". A
  // percent sign in the path is itself written as "%25", so fromString decodes back to the same
  // bytes.
  for (unsigned char c : path_) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  if (isDirectory_ && path_ != "/") out.push_back('/');
  return out;
}

}  // namespace platform
