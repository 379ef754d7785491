#pragma once

// Our own ARJ reader held against arj itself: the fixture that makes archives with arj and
// runs both paths over them, and the helpers that damage and mutate archives.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "archiver_fixture.h"
#include "platform/archivers/archivers.h"
#include "platform/archivers/arj/arj_adapter.h"
#include "platform/archivers/arj/arj_decoder.h"
#include "platform/archivers/arj/arj_image.h"
#include "platform/archivers/arj/arj_in_process.h"
#include "platform/archivers/arj/arj_listing_cache.h"
#include "platform/archivers/arj/arj_reader.h"
#include "platform/archivers/crc32.h"

namespace quillar {

inline std::uint32_t Little(const std::string& bytes, std::size_t at, int width) {
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

// Where one header of an archive made by arj lies.
struct HeaderAt {
  std::size_t at;    // the "60 EA"
  std::size_t size;  // of the basic header
  std::size_t data;  // the member's data, after the extended headers
  std::size_t packed;
};

// The main header, then every local header, read the plain way (the archives are sound).
inline std::vector<HeaderAt> Headers(const std::string& bytes) {
  std::vector<HeaderAt> headers;
  std::size_t at = 0;
  while (at + 4 <= bytes.size()) {
    std::size_t size = Little(bytes, at + 2, 2);
    if (size == 0) break;
    std::size_t data = at + 4 + size + 4;
    while (Little(bytes, data, 2) != 0) data += 2 + Little(bytes, data, 2) + 4;
    data += 2;
    std::size_t packed = headers.empty() ? 0 : Little(bytes, at + 4 + 12, 4);
    headers.push_back({at, size, data, packed});
    at = data + packed;
  }
  return headers;
}

// Sets one byte of a basic header and gives the header a fresh CRC.
inline std::string Patched(std::string bytes, const HeaderAt& header, std::size_t field,
                           int value) {
  bytes[header.at + 4 + field] = static_cast<char>(value);
  std::uint32_t crc = Crc32(std::string_view(bytes).substr(header.at + 4, header.size));
  for (int i = 0; i < 4; ++i) {
    bytes[header.at + 4 + header.size + i] = static_cast<char>(crc >> (8 * i));
  }
  return bytes;
}

inline std::string Flipped(std::string bytes, std::size_t at) {
  bytes[at] = static_cast<char>(bytes[at] ^ 0x41);
  return bytes;
}

// Deterministic bytes: noise, and text of words with a skewed choice, so that the literal
// tables get long codes and the output runs over several windows and blocks.
inline std::string Noise(std::size_t size, unsigned seed) {
  std::string bytes;
  while (bytes.size() < size) {
    seed = seed * 1103515245 + 12345;
    bytes.push_back(static_cast<char>(seed >> 16));
  }
  return bytes;
}

inline std::string Prose(std::size_t size, unsigned seed) {
  static const char* const kWords[] = {"the",    "archive", "of",        "sysop", "board", "file",
                                       "upload", "door",    "game",      "menu",  "modem", "zmodem",
                                       "list",   "index",   "shareware", "x",     "Q7",    "{}",
                                       "0x3F",   "~~",      "\t",        "\r\n",  "#",     "%"};
  std::string text;
  while (text.size() < size) {
    seed = seed * 1103515245 + 12345;
    unsigned pick = (seed >> 16) % 1000;
    // Squares make the first words common and the last ones rare.
    std::size_t word = 0;
    while ((word + 1) * (word + 1) * 1000 / 576 <= pick && word + 1 < std::size(kWords)) ++word;
    text += kWords[word];
    text += (seed >> 8) % 7 == 0 ? "\r\n" : " ";
    if ((seed >> 4) % 97 == 0) text.push_back(static_cast<char>(seed >> 24));
  }
  text.resize(size);
  return text;
}

struct Extraction {
  int status = 0;
  int written = 0;
  bool tool_missing = false;
  std::string messages;
  std::map<std::string, std::string> files;
  bool operator==(const Extraction&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Extraction& e) {
  out << "status " << e.status << ", written " << e.written << ", messages [" << e.messages
      << "], files";
  for (const auto& [name, bytes] : e.files) out << " " << name << "(" << bytes.size() << ")";
  return out;
}

class ArjAgainstArj : public ArchiverFixture {
 protected:
  ArchiverTools HostTools() const {
    ArchiverTools tools = Tools();
    tools.timeout_seconds = 20;
    return tools;
  }

  // `image`, when given, is the archive in memory for our own reader.
  Extraction Extract(bool own, const std::filesystem::path& archive,
                     const std::vector<std::string>& patterns, const ArjImage* image = nullptr) {
    std::filesystem::path directory = scratch_ / (own ? "own" : "host");
    std::filesystem::remove_all(directory);
    std::filesystem::create_directory(directory);
    ExtractTarget target{directory, {}, OverwriteRule{true}};
    StringOutputSink out;
    caches_.arj_listings.Clear();
    ExtractReport report;
    if (own) {
      std::optional<ExtractReport> in_process =
          ExtractArjInProcess(archive, patterns, target, HostTools(), out, image);
      EXPECT_TRUE(in_process) << archive << " was left to arj";
      if (in_process) report = *in_process;
    } else {
      report = ExtractArjWithHost(archive, patterns, target, HostTools(), out);
    }
    Extraction result{report.status, report.written, report.tool_missing, out.text(), {}};
    for (const std::string& name : NamesIn(directory)) {
      result.files[name] = ReadBytes(directory / name);
    }
    return result;
  }

  // The reader and arj agree on the test and on the extractions; `what` names the case.
  void ExpectSameAsArj(const std::filesystem::path& archive, const std::string& what) {
    TestReport host = TestArjWithHost(archive, HostTools());
    std::optional<TestReport> own = TestArjInProcess(archive, HostTools());
    ASSERT_TRUE(own) << what << " was left to arj";
    if (host.verdict == Verdict::kUntested && host.warnings.size() == 1 &&
        (host.warnings[0] == "arj did not finish in time" ||
         host.warnings[0].starts_with("arj ended by signal"))) {
      // arj loops on some broken code tables and crashes on some cut ones: it gives no
      // verdict, and the reader finds the data bad.
      EXPECT_EQ(own->verdict, Verdict::kDamaged) << what;
      return;
    }
    EXPECT_EQ(own->verdict, host.verdict) << what;
    EXPECT_EQ(own->reason, host.reason) << what;
    // The archive read whole into memory walks the same as the file read as it goes, and so
    // does an extraction that takes the small members its test decoded.
    std::optional<ArjImage> image = ReadArjAtOnce(archive);
    ASSERT_TRUE(image) << what;
    const ArjImage undecoded = *image;
    std::optional<TestReport> in_memory = TestArjImage(*image, HostTools());
    ASSERT_TRUE(in_memory) << what << " in memory was left to arj";
    EXPECT_EQ(in_memory->verdict, own->verdict) << what << " in memory";
    EXPECT_EQ(in_memory->reason, own->reason) << what << " in memory";
    for (const std::vector<std::string>& patterns :
         {std::vector<std::string>{"FILE_ID.DIZ"}, std::vector<std::string>{"*.*"}}) {
      const Extraction by_arj = Extract(false, archive, patterns);
      EXPECT_EQ(Extract(true, archive, patterns), by_arj) << what << ", extracting " << patterns[0];
      EXPECT_EQ(Extract(true, archive, patterns, &undecoded), by_arj)
          << what << " in memory, extracting " << patterns[0];
      EXPECT_EQ(Extract(true, archive, patterns, &*image), by_arj)
          << what << " after its test in memory, extracting " << patterns[0];
    }
  }

  // An archive made by arj from files (paths kept) with arj's further switches.
  std::string MakeArchive(const std::string& name, const std::map<std::string, std::string>& files,
                          const std::string& switches) {
    std::filesystem::path source = scratch_ / "src";
    std::filesystem::remove_all(source);
    std::string command = "cd '" + source.string() + "' && arj a -y " + switches + " ../" + name;
    for (const auto& [file, bytes] : files) {
      std::filesystem::create_directories((source / file).parent_path());
      WriteBytes(source / file, bytes);
      command += " '" + file + "'";
    }
    testing::Sh(command + " >/dev/null");
    std::filesystem::remove_all(source);
    return ReadBytes(scratch_ / name);
  }
};

}  // namespace quillar
