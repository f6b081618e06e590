// Reading the interface file's text into elements, and the Info file; see
// interface_file.h.
#include <fstream>
#include <sstream>

#include "platform/interface_file.h"

namespace platform {
namespace {

// Reads the indented text of an interface file into a tree of elements, and single values from an
// Info file. parseInterfaceText() takes the text line by line, finds each element's parent from
// its indentation and leaves the rest of the line to parseLine(). loadInterfaceFile() joins the
// steps: it reads the file, parses it and hands the elements to loadInterface(). Errors carry the
// line number, and the path is put in front at the end.
bool fail(std::string* error, int line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Splits one element line into its kind and attributes.
bool parseLine(std::string_view text, int line, InterfaceElement& element, std::string* error) {
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < text.size() && isBlank(text[at])) ++at;
  };
  auto word = [&] {
    size_t start = at;
    while (at < text.size() && !isBlank(text[at]) && text[at] != '=') ++at;
    return std::string(text.substr(start, at - start));
  };
  element.line = line;
  element.kind = word();
  for (skipBlanks(); at < text.size(); skipBlanks()) {
    std::string key = word();
    // The "=" must follow the key directly, so "width = 5" is an error.
    if (key.empty() || at >= text.size() || text[at] != '=') {
      return fail(error, line, "expected key=value after \"" + element.kind + "\"");
    }
    ++at;
    std::string value;
    if (at < text.size() && text[at] == '"') {
      for (++at;; ++at) {
        if (at >= text.size()) return fail(error, line, "unterminated quoted value");
        char c = text[at];
        if (c == '"') break;
        if (c == '\\') {
          // Only a quote and a backslash can be escaped: "Say \"hi\"" gives Say "hi", while \n is
          // refused.
          if (++at >= text.size() || (text[at] != '"' && text[at] != '\\')) {
            return fail(error, line, "unknown escape in a quoted value");
          }
          c = text[at];
        }
        value.push_back(c);
      }
      ++at;
      // Without this test, title="A"tag=1 would pass as two attributes.
      if (at < text.size() && !isBlank(text[at])) {
        return fail(error, line, "a quoted value must end its attribute");
      }
    } else {
      while (at < text.size() && !isBlank(text[at])) value.push_back(text[at++]);
    }
    for (const auto& existing : element.attributes) {
      if (existing.first == key) return fail(error, line, "attribute \"" + key + "\" twice");
    }
    element.attributes.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

}  // namespace

std::optional<std::string> InterfaceElement::attribute(std::string_view key) const {
  for (const auto& [name, value] : attributes) {
    if (name == key) return value;
  }
  return std::nullopt;
}

std::optional<std::vector<InterfaceElement>> parseInterfaceText(std::string_view text,
                                                                std::string* error) {
  std::vector<InterfaceElement> roots;
  // Holds just the chain of elements that can still get children.
  std::vector<InterfaceElement*> open;  // open[d]: the last element at depth d
  int line = 0;
  size_t start = 0;
  // With <=, a last line without a newline is read too; text that ends in a newline gives one more
  // empty line, which is skipped.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++line;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    size_t indent = 0;
    while (indent < raw.size() && raw[indent] == ' ') ++indent;
    if (indent < raw.size() && raw[indent] == '\t') {
      fail(error, line, "indent with spaces, not tabs");
      return std::nullopt;
    }
    std::string_view content = raw.substr(indent);
    // Skipped before the indentation is checked, so comments may stand at any number of spaces.
    if (content.empty() || content.front() == '#') continue;
    // Each level is two spaces, and a line may go at most one level below the last element. After
    // an element at depth 1, open holds two entries, so 4 spaces are accepted and 6 are not.
    if (indent % 2 != 0 || indent / 2 > open.size()) {
      fail(error, line, "indentation does not match an element above");
      return std::nullopt;
    }
    size_t depth = indent / 2;
    InterfaceElement element;
    if (!parseLine(content, line, element, error)) return std::nullopt;
    // Drops the previous sibling and everything below it. This must come before push_back(), which
    // may move the siblings and leave pointers to them dangling; the ancestors that remain are in
    // other vectors.
    open.resize(depth);
    std::vector<InterfaceElement>& siblings = depth == 0 ? roots : open.back()->children;
    siblings.push_back(std::move(element));
    open.push_back(&siblings.back());
  }
  return roots;
}

// Returns the first value for the key. A file that cannot be opened gives no lines and so no
// value.
std::optional<std::string> infoValue(const std::string& infoPath, std::string_view key) {
  std::ifstream in(infoPath);
  std::string line;
  auto trim = [](std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
  };
  while (std::getline(in, line)) {
    std::string_view content = trim(line);
    if (content.empty() || content.front() == '#') continue;
    // The first "=" divides the line, so the value may contain more: "Query = a=b" gives "a=b".
    size_t equals = content.find('=');
    if (equals == std::string_view::npos) continue;
    if (trim(content.substr(0, equals)) == key)
      return std::string(trim(content.substr(equals + 1)));
  }
  return std::nullopt;
}

std::optional<LoadedInterface> loadInterfaceFile(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot be read";
    return std::nullopt;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string problem;
  auto elements = parseInterfaceText(text.str(), &problem);
  std::optional<LoadedInterface> loaded;
  // Runs only after a successful parse, so `problem` holds the message of whichever step failed.
  if (elements) loaded = loadInterface(*elements, &problem);
  if (!loaded && error) *error = path + ": " + problem;
  return loaded;
}

}  // namespace platform
