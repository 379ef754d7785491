#include "export/listed_digests.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace quillar {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<Sha256> ReadHex(std::string_view text) {
  if (text.size() != 64) return std::nullopt;
  Sha256 digest;
  for (std::size_t i = 0; i < 32; ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    digest[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return digest;
}

// Takes a decimal number and the blank after it from the front of `text`.
bool TakeNumber(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits >= text.size() || text[digits] != ' ') return false;
  text.remove_prefix(digits + 1);
  return true;
}

std::string_view WithoutTrailingBlanks(std::string_view name) {
  const std::size_t last = name.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : name.substr(0, last + 1);
}

}  // namespace

void ListedDigests::AddLine(std::string_view line) {
  for (int i = 0; i < 4; ++i) {
    if (!TakeNumber(line)) return;
  }
  constexpr std::string_view kKey = " sha256=";
  std::optional<Sha256> digest;
  std::string_view name;
  if (line.size() > 65 && line[64] == ' ' && (digest = ReadHex(line.substr(0, 64)))) {
    name = line.substr(65);
  } else if (line.size() > 65) {
    // A last field; a DOS name holds no blank but the ones that pad a short extension.
    std::string_view rest = line.substr(0, line.size() - 64);
    if ((rest.ends_with(kKey) || rest.ends_with(' ')) &&
        (digest = ReadHex(line.substr(line.size() - 64)))) {
      rest.remove_suffix(rest.ends_with(kKey) ? kKey.size() : 1);
      name = rest;
    }
  }
  if (!digest) return;
  name = WithoutTrailingBlanks(name);
  if (name.empty() || name.size() > sizeof(Entry::name) || name.find('\0') != name.npos) return;
  Entry entry{};
  std::memcpy(entry.name, name.data(), name.size());
  entry.order = static_cast<std::uint32_t>(entries_.size());
  entry.digest = *digest;
  entries_.push_back(entry);
}

namespace {

template <typename Entry>
std::string_view NameOf(const Entry& entry) {
  return std::string_view(entry.name, strnlen(entry.name, sizeof entry.name));
}

}  // namespace

void ListedDigests::Seal() {
  // In place: by name, and the lines of one name in their order.
  std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
    const int names = std::memcmp(a.name, b.name, sizeof a.name);
    return names != 0 ? names < 0 : a.order < b.order;
  });
  // Of the lines of one name, the last one recorded stays.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const bool last_of_name =
        i + 1 == entries_.size() || std::memcmp(entries_[i].name, entries_[i + 1].name, 12) != 0;
    if (last_of_name) entries_[kept++] = entries_[i];
  }
  entries_.resize(kept);
}

const Sha256* ListedDigests::Find(std::string_view name) const {
  name = WithoutTrailingBlanks(name);
  const auto it = std::lower_bound(
      entries_.begin(), entries_.end(), name,
      [](const Entry& entry, std::string_view wanted) { return NameOf(entry) < wanted; });
  if (it == entries_.end() || NameOf(*it) != name) return nullptr;
  return &it->digest;
}

void DigestLines::Feed(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    if (end == std::string_view::npos) {
      // Identity lines are short; a longer piece is no line of that file.
      if (partial_.size() < 4096) partial_.append(bytes.substr(0, 4096));
      return;
    }
    if (partial_.empty()) {
      digests_.AddLine(bytes.substr(0, end));
    } else {
      partial_.append(bytes.substr(0, end));
      digests_.AddLine(partial_);
      partial_.clear();
    }
    bytes.remove_prefix(end + 1);
  }
}

std::string HexOf(const Sha256& digest) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(64);
  for (std::uint8_t byte : digest) {
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

}  // namespace quillar
