/*
 * Turns an environment block into typed settings. One pass copies the entries and indexes them by
 * name; lookups in that index then fill the fields. The parsers give nothing for text they cannot
 * use, so the defaults in `Settings` stay.
 */
#include "platform/interfaces/settings.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>

namespace quillar {
namespace {

std::optional<int> TimeoutFrom(const std::string& text) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // `end` must reach the terminator, so "60s" and " " are refused. An overflow comes back as the
  // extreme of long and fails the range check; what passes fits an int.
  if (*end != '\0' || value <= 0 || value > 86400 * 365) return std::nullopt;
  return static_cast<int>(value);
}

std::optional<std::uint64_t> LimitFrom(const std::string& text) {
  // strtoull would accept "-1" and wrap it to the largest value. Zero is accepted here, unlike in
  // a timeout.
  if (text.empty() || text[0] == '-') return std::nullopt;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (*end != '\0') return std::nullopt;
  return value;
}

// Extensions split at commas, semicolons and blanks; a leading dot is dropped.
std::vector<std::string> FormatsFrom(const std::string& text) {
  std::vector<std::string> formats;
  std::string word;
  auto take = [&] {
    if (!word.empty() && word[0] == '.') word.erase(0, 1);
    // Words are already in capitals here, so ".lzh; rar,LZH" gives LZH, RAR: the blank after the
    // semicolon adds no empty word, and the second LZH is a duplicate.
    if (!word.empty() && std::find(formats.begin(), formats.end(), word) == formats.end()) {
      formats.push_back(word);
    }
    word.clear();
  };
  for (char c : text) {
    if (c == ',' || c == ';' || c == ' ' || c == '\t') {
      take();
    } else {
      word += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  // The last word has no separator behind it to take it.
  take();
  return formats;
}

}  // namespace

Settings ReadSettings(const char* const* environment) {
  Settings settings;
  std::map<std::string, std::string, std::less<>> variables;
  for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    settings.environment.emplace_back(text);
    const std::size_t equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    // Of two entries with the same name the first counts for lookups, though `environment` keeps
    // both. The value may itself contain "=".
    variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  auto value = [&variables](std::string_view name) -> const std::string* {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : &found->second;
  };
  auto non_empty = [&value](std::string_view name) {
    const std::string* text = value(name);
    return text != nullptr && !text->empty();
  };

  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (const std::string* root = value(std::string("QUILLAR_DRIVE_") + letter);
        root != nullptr && !root->empty()) {
      settings.drives[letter] = *root;
    }
  }
  if (const std::string* text = value("QUILLAR_COMMAND_TIMEOUT")) {
    if (std::optional<int> seconds = TimeoutFrom(*text))
      settings.command_timeout_seconds = *seconds;
  }
  if (const std::string* text = value("QUILLAR_DIZ_LIMIT")) {
    if (std::optional<std::uint64_t> limit = LimitFrom(*text)) settings.member_limit = *limit;
  }
  if (const std::string* comspec = value("COMSPEC")) settings.comspec = *comspec;
  // A PATH that is set but empty replaces the default too.
  if (const std::string* path = value("PATH")) settings.search_path = *path;
  settings.time_zone_set = value("TZ") != nullptr;
  // The test for non-empty text comes first, so the second lookup cannot be null.
  settings.force_colour = non_empty("FORCE_COLOR") && *value("FORCE_COLOR") != "0";
  settings.no_colour = non_empty("NO_COLOR");
  settings.plain = non_empty("QUILLAR_PLAIN") && *value("QUILLAR_PLAIN") != "0";
  if (const std::string* text = value("QUILLAR_FORMATS")) settings.formats = FormatsFrom(*text);
  return settings;
}

}  // namespace quillar
