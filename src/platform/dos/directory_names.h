#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/position_table.h"

namespace quillar::dos_view {

/// Host file names as read from a directory: one buffer for all of them, since a directory
/// may hold tens of thousands.
class HostNameList {
 public:
  void Add(std::string_view name);
  std::size_t size() const { return ends_.size(); }
  std::string_view operator[](std::size_t i) const {
    const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(bytes_).substr(begin, ends_[i] - begin);
  }

 private:
  std::string bytes_;
  std::vector<std::uint32_t> ends_;
};

/// The DOS names of the entries of one host directory, each with its host name, in the byte
/// order of the DOS names. Kept compact, as a directory may hold tens of thousands of
/// entries: one buffer holds every name (the host name only where it is spelled otherwise
/// than the DOS name); a DOS name is found by binary search, a host name in a table of
/// positions.
class DirectoryNames {
 public:
  DirectoryNames() = default;
  DirectoryNames(const DirectoryNames&) = delete;
  DirectoryNames& operator=(const DirectoryNames&) = delete;
  DirectoryNames(DirectoryNames&&) = default;
  DirectoryNames& operator=(DirectoryNames&&) = default;

  /// The DOS names of a set of host names (without "." and ".."), by the rules of
  /// `DosFileSystem`: plain names first, twins, then aliases with their collisions.
  static DirectoryNames Build(const HostNameList& host_names);

  std::size_t size() const { return entries_.size(); }
  /// The bytes of every DOS name and of every host name spelled otherwise, together.
  std::size_t name_bytes() const { return text_.size(); }
  std::string_view DosName(std::size_t i) const {
    return std::string_view(text_).substr(entries_[i].offset, entries_[i].dos_length);
  }
  std::string_view HostName(std::size_t i) const {
    const Entry& entry = entries_[i];
    if (entry.host_length == 0) return DosName(i);
    return std::string_view(text_).substr(entry.offset + entry.dos_length, entry.host_length);
  }
  /// The position of a DOS name (normalised), if the directory shows it.
  std::optional<std::size_t> FindDos(std::string_view dos_name) const;
  /// The position of a host name, if the directory holds it.
  std::optional<std::size_t> FindHost(std::string_view host_name) const;

 private:
  struct Entry {
    std::uint32_t offset;  ///< of the DOS name in `text_`; the host name follows it
    std::uint16_t dos_length;
    std::uint16_t host_length;  ///< 0: the host name is spelled as the DOS name
  };

  std::string text_;
  std::vector<Entry> entries_;
  PositionTable by_host_;
};

/// Some host names of a directory, in the order of their DOS names: positions in its names,
/// which are kept while the selection is.
class NameSelection {
 public:
  NameSelection() = default;
  NameSelection(std::shared_ptr<const DirectoryNames> names, std::vector<std::uint32_t> positions)
      : names_(std::move(names)), positions_(std::move(positions)) {}
  std::size_t size() const { return positions_.size(); }
  std::string_view operator[](std::size_t i) const { return names_->HostName(positions_[i]); }

 private:
  std::shared_ptr<const DirectoryNames> names_;
  std::vector<std::uint32_t> positions_;
};

/// `DirectoryNames::Build` over a list of separate strings.
DirectoryNames BuildNames(const std::vector<std::string>& host_names);

}  // namespace quillar::dos_view
