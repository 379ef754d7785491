#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillar {

/// A SHA-256 digest, 32 bytes.
using Sha256 = std::array<std::uint8_t, 32>;

/// The SHA-256 digests that the working directory's identity lines (".quillar/listed-archives")
/// record for the names listed, read line by line and kept compactly: only lines that carry
/// a digest take room, 48 bytes each, in blocks that are never moved (a million digests fit
/// in 46 MiB, with nothing copied on the way). A line is four decimal numbers each followed by a
/// blank, then the name; its digest is either a fifth field of 64 hex digits and a blank before the
/// name, or a last field after the name, " sha256=" or a blank, then the 64 hex digits.
class ListedDigests {
 public:
  /// Takes one line (without its line end); a line of another form is passed over.
  void AddLine(std::string_view line);
  /// Readies the digests for `Find`; the last line recorded for a name wins.
  void Seal();
  /// The digest recorded for a name (blanks after it do not count); nothing when none.
  const Sha256* Find(std::string_view name) const;
  bool empty() const { return entries_.empty(); }

 private:
  // A DOS name has at most 12 characters (a longer one is no name of FILE.LST), padded with
  // NUL; `order` keeps the order of the lines through the sort.
  struct Entry {
    char name[12];
    std::uint32_t order;
    Sha256 digest;
  };
  std::deque<Entry> entries_;
};

/// Cuts a text into lines for `ListedDigests` as it arrives; a last line without its line
/// feed is no line (a run killed while writing it recorded nothing).
class DigestLines {
 public:
  explicit DigestLines(ListedDigests& digests) : digests_(digests) {}
  void Feed(std::string_view bytes);

 private:
  ListedDigests& digests_;
  std::string partial_;
};

/// The lower-case hex form of a digest.
std::string HexOf(const Sha256& digest);

}  // namespace quillar
