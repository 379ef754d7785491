#include "platform/dos/directory_names.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "platform/dos/ascii.h"
#include "platform/dos/dos_names.h"
#include "platform/interfaces/failure.h"

namespace quillar::dos_view {
namespace {

constexpr std::size_t kMaxText = std::numeric_limits<std::uint32_t>::max();

// The byte order of the upper-cased texts, without making them.
int CompareUpper(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    const auto x = static_cast<unsigned char>(ToUpperAscii(a[i]));
    const auto y = static_cast<unsigned char>(ToUpperAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool HasSmallLetter(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

bool HasCapital(std::string_view name) {
  return std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// Which of two twins keeps the plain name: all capitals, else all small letters, else the
// first in byte order. Only one host name of a group can be all capitals or all small
// letters, so this orders any group completely.
int TwinRank(std::string_view name) {
  if (!HasSmallLetter(name)) return 0;
  if (!HasCapital(name)) return 1;
  return 2;
}

bool KeepsNameBefore(std::string_view a, std::string_view b) {
  const int rank_a = TwinRank(a), rank_b = TwinRank(b);
  return rank_a != rank_b ? rank_a < rank_b : a < b;
}

// An alias and the host name it stands for, in 20 bytes: an alias is a DOS name, of at most
// 12 characters, and a directory may need tens of thousands of them.
struct Alias {
  std::array<char, 12> text;
  std::uint8_t length;
  std::uint32_t host;
  std::string_view name() const { return std::string_view(text.data(), length); }
  bool operator<(const Alias& other) const { return name() < other.name(); }
};

}  // namespace

void HostNameList::Add(std::string_view name) {
  if (bytes_.size() + name.size() > kMaxText) {
    throw OutOfMemory("cannot hold the names of a directory of " + std::to_string(ends_.size()) +
                      " entries");
  }
  bytes_ += name;
  ends_.push_back(static_cast<std::uint32_t>(bytes_.size()));
}

DirectoryNames DirectoryNames::Build(const HostNameList& hosts) {
  const std::size_t count = hosts.size();
  // The DOS names as positions of host names: a plain name is its host name in capitals.
  std::vector<std::uint32_t> plain;
  std::vector<std::uint32_t> need_alias;
  for (std::size_t i = 0; i < count; ++i) {
    (IsDosName(hosts[i]) ? plain : need_alias).push_back(static_cast<std::uint32_t>(i));
  }
  // Twins come together, the one that keeps the name first; the others take aliases.
  std::sort(plain.begin(), plain.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int by_name = CompareUpper(hosts[a], hosts[b]);
    return by_name != 0 ? by_name < 0 : KeepsNameBefore(hosts[a], hosts[b]);
  });
  std::size_t kept = 0;
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (kept > 0 && CompareUpper(hosts[plain[kept - 1]], hosts[plain[i]]) == 0) {
      need_alias.push_back(plain[i]);
    } else {
      plain[kept++] = plain[i];
    }
  }
  plain.resize(kept);
  auto shown_plainly = [&](std::string_view alias) {
    auto it = std::lower_bound(plain.begin(), plain.end(), alias,
                               [&](std::uint32_t index, std::string_view name) {
                                 return CompareUpper(hosts[index], name) < 0;
                               });
    return it != plain.end() && CompareUpper(hosts[*it], alias) == 0;
  };

  // Aliases avoid every plain name; a collision between two aliases goes to the host name
  // first in byte order, the other moves on to its next attempt.
  std::sort(need_alias.begin(), need_alias.end(),
            [&](std::uint32_t a, std::uint32_t b) { return hosts[a] < hosts[b]; });
  std::vector<Alias> aliases;
  aliases.reserve(need_alias.size());
  {
    // The aliases given so far.
    PositionTable taken(need_alias.size());
    auto alias_at = [&aliases](std::uint32_t position) { return aliases[position].name(); };
    for (std::uint32_t index : need_alias) {
      unsigned attempt = 0;
      std::string alias = DosAlias(hosts[index], attempt);
      while (shown_plainly(alias) || taken.Find(alias, alias_at)) {
        alias = DosAlias(hosts[index], ++attempt);
      }
      Alias kept{};
      if (alias.size() > kept.text.size()) throw Failure("an alias longer than 8.3: " + alias);
      std::copy(alias.begin(), alias.end(), kept.text.begin());
      kept.length = static_cast<std::uint8_t>(alias.size());
      kept.host = index;
      aliases.push_back(kept);
      taken.Add(static_cast<std::uint32_t>(aliases.size() - 1), alias_at);
    }
  }
  std::sort(aliases.begin(), aliases.end());

  DirectoryNames names;
  std::size_t text_size = 0;
  for (std::uint32_t index : plain) {
    text_size += hosts[index].size() * (HasSmallLetter(hosts[index]) ? 2 : 1);
  }
  for (const Alias& alias : aliases) text_size += alias.length + hosts[alias.host].size();
  if (text_size > kMaxText) {
    throw OutOfMemory("cannot hold the names of a directory of " + std::to_string(count) +
                      " entries");
  }
  names.text_.reserve(text_size);
  names.entries_.reserve(plain.size() + aliases.size());
  auto add = [&names](std::string_view dos, std::string_view host) {
    const Entry entry{static_cast<std::uint32_t>(names.text_.size()),
                      static_cast<std::uint16_t>(dos.size()),
                      static_cast<std::uint16_t>(host == dos ? 0 : host.size())};
    names.text_ += dos;
    if (entry.host_length != 0) names.text_ += host;
    names.entries_.push_back(entry);
  };
  // Both lists are in the order of their DOS names, and no name is in both.
  std::size_t p = 0, a = 0;
  while (p < plain.size() || a < aliases.size()) {
    const bool take_plain =
        a == aliases.size() ||
        (p < plain.size() && CompareUpper(hosts[plain[p]], aliases[a].name()) < 0);
    if (take_plain) {
      const std::string_view host = hosts[plain[p++]];
      add(ToUpperAscii(host), host);
    } else {
      add(aliases[a].name(), hosts[aliases[a].host]);
      ++a;
    }
  }

  names.by_host_ = PositionTable(names.entries_.size());
  auto host_at = [&names](std::uint32_t position) { return names.HostName(position); };
  for (std::size_t i = 0; i < names.entries_.size(); ++i) {
    names.by_host_.Add(static_cast<std::uint32_t>(i), host_at);
  }
  return names;
}

std::optional<std::size_t> DirectoryNames::FindDos(std::string_view dos_name) const {
  std::size_t low = 0, high = entries_.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (DosName(middle) < dos_name) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  if (low < entries_.size() && DosName(low) == dos_name) return low;
  return std::nullopt;
}

std::optional<std::size_t> DirectoryNames::FindHost(std::string_view host_name) const {
  return by_host_.Find(host_name, [this](std::uint32_t position) { return HostName(position); });
}

DirectoryNames BuildNames(const std::vector<std::string>& host_names) {
  HostNameList list;
  for (const std::string& name : host_names) list.Add(name);
  return DirectoryNames::Build(list);
}

}  // namespace quillar::dos_view
