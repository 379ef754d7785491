// DOS names and aliases: every alias is a DOS name, the same on every call; a DOS name is
// shown as itself in capitals and matches itself; normalising twice changes nothing.
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/dos/dos_names.h"
#include "platform/shell/command_line.h"

using namespace quillar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned attempt = data[0] % 8;
  const std::string_view name(reinterpret_cast<const char*>(data) + 1, size - 1);

  const std::string shown = DosNameFor(name);
  FUZZ_CHECK(IsDosName(shown));
  FUZZ_CHECK(shown == DosNameFor(name));
  const std::string alias = DosAlias(name, attempt);
  FUZZ_CHECK(IsDosName(alias));
  FUZZ_CHECK(alias == DosAlias(name, attempt));
  FUZZ_CHECK(IsDosName(DosNameFor(name, /*force_alias=*/true)));
  FUZZ_CHECK(alias.find('~') != std::string::npos);
  if (IsDosName(name)) {
    FUZZ_CHECK(shown == ToUpperAscii(name));
  } else {
    FUZZ_CHECK(shown == DosAlias(name, 0));
  }
  FUZZ_CHECK(IsDosName(name) == IsDosName(ToUpperAscii(name)));

  for (const std::string& dos : {shown, alias}) {
    FUZZ_CHECK(NormaliseDosName(dos) == dos);
    FUZZ_CHECK(MatchesDosPattern(dos, dos));
    FUZZ_CHECK(MatchesDosPattern("*.*", dos));
    FUZZ_CHECK(!HasWildcard(dos));
    FUZZ_CHECK(!IsNullDeviceName(dos) && !IsConsoleDeviceName(dos));
  }
  const std::string normal = NormaliseDosName(name);
  if (IsDosName(name)) {
    FUZZ_CHECK(normal == shown);
    FUZZ_CHECK(MatchesDosPattern(name, normal));
  }
  // A pattern matches without regard to case.
  if (size > 2) {
    const std::string pattern = ToUpperAscii(name.substr(0, name.size() / 2));
    const std::string lower_pattern = std::string(name.substr(0, name.size() / 2));
    FUZZ_CHECK(MatchesDosPattern(pattern, normal) == MatchesDosPattern(lower_pattern, normal));
  }
  return 0;
}
