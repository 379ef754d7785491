#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quillar::testing {

/// A member of a hand-built archive: its stored name and bytes.
using OldMember = std::pair<std::string, std::string>;

/// The CRC-16 that ARC, LZH and ZOO archives carry (polynomial 0xA001, reflected, from 0).
inline std::uint16_t OldCrc16(const std::string& bytes) {
  std::uint16_t crc = 0;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
  }
  return crc;
}

inline void PutLittle(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

/// An ARC archive of stored members (method 2), as the DOS ARC wrote them: names of up to 12
/// characters, a CRC-16 each, the end mark.
inline std::string StoredArc(const std::vector<OldMember>& members) {
  std::string out;
  for (const auto& [name, bytes] : members) {
    out += '\x1a';
    out += '\x02';
    std::string field = name.substr(0, 12);
    field.resize(13, '\0');
    out += field;
    PutLittle(out, bytes.size(), 4);
    PutLittle(out, 0x1E21, 2);  // 1 January 1995
    PutLittle(out, 0x6000, 2);  // 12:00
    PutLittle(out, OldCrc16(bytes), 2);
    PutLittle(out, bytes.size(), 4);
    out += bytes;
  }
  out += "\x1a";
  out += '\0';
  return out;
}

/// An LZH archive of stored members (-lh0-, header level 0), as LHarc wrote them; the names
/// go in as given, so a test can store "..\X" or "C:X".
inline std::string StoredLzh(const std::vector<OldMember>& members) {
  std::string out;
  for (const auto& [name, bytes] : members) {
    std::string header = "-lh0-";
    PutLittle(header, bytes.size(), 4);
    PutLittle(header, bytes.size(), 4);
    PutLittle(header, 0x1E216000, 4);
    header += '\x20';  // archive attribute
    header += '\0';    // header level 0
    header += static_cast<char>(name.size());
    header += name;
    PutLittle(header, OldCrc16(bytes), 2);
    unsigned sum = 0;
    for (unsigned char c : header) sum += c;
    out += static_cast<char>(header.size());
    out += static_cast<char>(sum & 0xFF);
    out += header;
    out += bytes;
  }
  out += '\0';
  return out;
}

}  // namespace quillar::testing
