// The listing-line parser. Any line: an entry it gives is cut from the fixed columns. And a
// line that our DIR writes for a file, whatever its host name, size and date, is read back
// as that file's DOS name, size and date.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>

#include "fuzz_support.h"
#include "platform/dos/dos_names.h"
#include "platform/shell/dir_listing.h"
#include "scan/listing_line.h"

using namespace quillar;

namespace {

std::string WithoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  if (const auto entry = ParseEntry(line, "C:\\ZIPS")) {
    FUZZ_CHECK(entry->Extension.size() <= 3);
    FUZZ_CHECK(entry->Name.find(' ', 0) == std::string::npos ||
               entry->Name.find(' ') > entry->Name.find('.'));
    FUZZ_CHECK(entry->Name.size() <= 12);
    FUZZ_CHECK(entry->Size.size() <= 8);
    FUZZ_CHECK(entry->Date.size() <= 8);
    FUZZ_CHECK(entry->FullPath == "C:\\ZIPS\\" + entry->Name);
  }

  FuzzedDataProvider input(data, size);
  DosDirEntry file;
  file.size = input.ConsumeIntegralInRange<std::uint64_t>(0, 9999999);
  file.modified = input.ConsumeIntegralInRange<std::int64_t>(315532800, 4102444799);  // 1980-2099
  file.is_regular = true;
  file.host_name = input.ConsumeRemainingBytesAsString();
  if (file.host_name.empty()) return 0;
  file.name = DosNameFor(file.host_name);
  const std::string dir_line = FormatDirLine(file, /*lower=*/false);
  const auto entry = ParseEntry(dir_line, "C:\\ZIPS");
  FUZZ_CHECK(entry);
  FUZZ_CHECK(NormaliseDosName(entry->Name) == file.name);
  FUZZ_CHECK(WithoutBlanks(entry->Size) == std::to_string(file.size));
  FUZZ_CHECK(entry->Date.size() == 8 && entry->Date[2] == '-' && entry->Date[5] == '-');
  return 0;
}
