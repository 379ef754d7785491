/*
 * Prints the members of a ZIP archive as a table, from what the opened archive tells of them; no
 * member's data is asked for. ListZip writes a heading, a row for each member while adding up the
 * sizes, then a line of totals. Row lays out the columns, Date and Printable prepare single cells.
 */
#include "platform/archivers/zip/zip_listing.h"

#include <cstdio>
#include <ctime>

#include "platform/archivers/zip/zip_archive.h"

namespace quillar {
namespace {

// Text beyond 159 characters is cut off by snprintf, so text of unbounded length must not go
// through here.
std::string Row(const char* format, auto... values) {
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, format, values...);
  return buffer;
}

std::string Date(std::int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  // Local time, month first; tm_mon counts from 0. The fallback below has the same 14 characters
  // as a real date, which keeps the columns aligned.
  std::tm parts{};
  if (localtime_r(&time, &parts) == nullptr) return "00-00-00 00:00";
  return Row("%02d-%02d-%02d %02d:%02d", parts.tm_mon + 1, parts.tm_mday, parts.tm_year % 100,
             parts.tm_hour, parts.tm_min);
}

// Control characters in a stored name are shown as "?".
std::string Printable(std::string name) {
  for (char& c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return name;
}

}  // namespace

int ListZip(const std::filesystem::path& archive, OutputSink& out) {
  std::string reason;
  std::unique_ptr<ZipArchive> zip = ZipArchive::Open(archive, reason);
  if (!zip) {
    WriteLine(out, "Cannot read " + archive.filename().string() + ": " + reason);
    return 1;
  }
  constexpr const char* kColumns = "%7s  %-9s %7s  %5s  %-14s  %-8s  %s\r\n";
  out.Write(Row(kColumns, "Length", "Method", "Size", "Ratio", "Date    Time", "CRC-32", "Name"));
  out.Write(Row(kColumns, "------", "------", "----", "-----", "----    ----", "------", "----"));
  std::uint64_t total = 0;
  std::uint64_t total_packed = 0;
  for (const ZipMember& member : zip->members()) {
    // The share saved: 1000 bytes packed to 250 give 100 - 25 = 75%. An empty member shows 0,
    // which avoids dividing by zero.
    int ratio =
        member.size == 0 ? 0 : static_cast<int>(100 - (member.compressed_size * 100) / member.size);
    // The name is appended outside Row, so a long one is not cut by its buffer.
    out.Write(Row("%7llu  %-9s %7llu  %4d%%  %-14s  %08x  ",
                  static_cast<unsigned long long>(member.size), MethodName(member.method).c_str(),
                  static_cast<unsigned long long>(member.compressed_size), ratio,
                  Date(member.modified).c_str(), member.crc) +
              Printable(member.name) + "\r\n");
    total += member.size;
    total_packed += member.compressed_size;
  }
  out.Write(" ------            -------                                  -------\r\n");
  out.Write(Row("%7llu           %7llu                                  %zu file(s)\r\n",
                static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(total_packed), zip->members().size()));
  return 0;
}

}  // namespace quillar
