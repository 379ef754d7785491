/*
 * Reads the arguments of DIR into paths and a set of options. ParseDirArguments cuts each word
 * that starts with "/" into single switches and gives them to ApplySwitch, which sets the options
 * directly or passes the letters after O and A on to ParseOrder and ParseAttributes. The switches
 * take effect from left to right, so a later one overrides an earlier one of the same kind. An
 * unknown switch is recorded and does not stop the parsing, so the caller has to look at
 * invalid_switch before using the options.
 */
#include "platform/shell/dir_switches.h"

#include <string_view>

#include "platform/dos/ascii.h"
#include "platform/shell/command_line.h"

namespace quillar {
namespace {

// Parses the letters after /O; false for a letter /O does not know.
bool ParseOrder(std::string_view letters, std::vector<DirSort>& order) {
  // A new /O replaces the keys of an earlier one instead of adding to them.
  order.clear();
  // The colon is optional, so "/O:N" and "/ON" mean the same.
  if (!letters.empty() && letters.front() == ':') letters.remove_prefix(1);
  if (letters.empty()) {
    // "/O" alone: directories first, then by name.
    order = {{DirSortKey::kDirectoriesFirst, false}, {DirSortKey::kName, false}};
    return true;
  }
  bool reverse = false;
  for (char c : letters) {
    DirSortKey key;
    switch (c) {
      case '-':
        // The minus applies to the next letter only. The continue goes on with the loop and skips
        // the reset below: "N-S" gives name ascending, then size descending.
        reverse = true;
        continue;
      case 'N':
        key = DirSortKey::kName;
        break;
      case 'E':
        key = DirSortKey::kExtension;
        break;
      case 'S':
        key = DirSortKey::kSize;
        break;
      case 'D':
        key = DirSortKey::kDate;
        break;
      case 'G':
        key = DirSortKey::kDirectoriesFirst;
        break;
      default:
        return false;
    }
    order.push_back({key, reverse});
    reverse = false;
  }
  // A minus with no letter after it, as in "/ON-", is refused.
  return !reverse;
}

// Works like ParseOrder, but each letter sets an optional that has three states: unset, wanted or
// unwanted. "-HD" asks for directories that are not hidden, and a repeated letter keeps its last
// value.
bool ParseAttributes(std::string_view letters, DirAttributeFilter& filter) {
  filter = DirAttributeFilter{};
  if (!letters.empty() && letters.front() == ':') letters.remove_prefix(1);
  if (letters.empty()) {
    // A plain /A sets no single filter and only lifts the default hiding of hidden and system
    // entries.
    filter.all = true;
    return true;
  }
  bool value = true;
  for (char c : letters) {
    std::optional<bool>* slot = nullptr;
    switch (c) {
      case '-':
        value = false;
        continue;
      case 'D':
        slot = &filter.directory;
        break;
      case 'R':
        slot = &filter.read_only;
        break;
      case 'H':
        slot = &filter.hidden;
        break;
      case 'S':
        slot = &filter.system;
        break;
      case 'A':
        slot = &filter.archive;
        break;
      default:
        return false;
    }
    *slot = value;
    value = true;
  }
  // Still false here only when the letters ended in a minus, which makes the switch invalid.
  return value;
}

// One switch without its "/"; false when DIR does not know it.
bool ApplySwitch(std::string_view text, DirOptions& options) {
  // Uppercased once here, so the parsers only need to know capitals. The view sw points into this
  // string, which must outlive it.
  std::string upper = ToUpperAscii(text);
  std::string_view sw = upper;
  if (sw.empty()) return true;  // a bare "/" is ignored
  bool off = false;
  if (sw.front() == '-') {
    off = true;
    sw.remove_prefix(1);
    if (sw.empty()) return false;
  }
  char letter = sw.front();
  std::string_view rest = sw.substr(1);
  if (letter == 'O') {
    if (off) {
      // Turning the order off takes no letters: "/-O" is accepted and "/-ON" is refused.
      if (!rest.empty()) return false;
      options.order.clear();
      return true;
    }
    return ParseOrder(rest, options.order);
  }
  if (letter == 'A') {
    if (off) {
      if (!rest.empty()) return false;
      options.attributes = DirAttributeFilter{};
      return true;
    }
    return ParseAttributes(rest, options.attributes);
  }
  // Accepted with no effect on the options. It has to come before the next test, which would
  // refuse the second letter of "/CH".
  if (letter == 'C') return rest.empty() || rest == "H";
  // The remaining switches are single letters, so "/BW" is refused while "/B/W" sets both.
  if (!rest.empty()) return false;
  switch (letter) {
    case 'B':
      options.bare = !off;
      return true;
    case 'W':
      options.wide = !off;
      return true;
    case 'S':
      options.recurse = !off;
      return true;
    case 'L':
      options.lower = !off;
      return true;
    case 'H':
      options.host_names = !off;
      return true;
    case 'P':
      return true;  // a listing never waits for a key
    default:
      return false;
  }
}

}  // namespace

DirArguments ParseDirArguments(const std::vector<std::string>& args) {
  DirArguments result;
  for (const std::string& arg : args) {
    std::string_view rest = arg;
    if (rest.empty()) continue;
    if (rest.front() != '/') {
      // A path; switches may be glued to its end only after a blank-free "/" word.
      result.paths.push_back(arg);
      continue;
    }
    // Takes one switch on each pass: "/ON/S" yields "ON" and then "S". The rest always starts with
    // "/" here, either from the test above or because it was cut at the next one.
    while (!rest.empty()) {
      rest.remove_prefix(1);  // the "/"
      std::size_t next = rest.find('/');
      std::string_view sw = rest.substr(0, next);
      // Only the first unknown switch is kept for the message, in the spelling the user typed.
      if (!ApplySwitch(sw, result.options) && result.invalid_switch.empty()) {
        result.invalid_switch = "/" + std::string(sw);
      }
      rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
    }
  }
  return result;
}

}  // namespace quillar
