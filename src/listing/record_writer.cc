#include "listing/record_writer.h"

#include <cstdint>
#include <string>

#include "platform/interfaces/failure.h"
#include "run/index_cache.h"
#include "run/listed_identities.h"

namespace quillar {
namespace {

const std::string kSeparator = std::string(31, ' ') + "| ";
constexpr std::string_view kPlaceholder = "== No Description Found ==";

std::string FirstLine(const RunState& state, std::string_view description) {
  std::string line = state.entry.Name;
  PadTo(line, 13, state.entry.Size);
  PadTo(line, 23, state.entry.Date);
  PadTo(line, 33, description);
  return line;
}

// How many bytes of records wait in memory for one write (with their lines in the log), and
// how many at most while the records before are still on their way to the disk.
constexpr std::uint64_t kHeldBytes = 32 * 1024;
constexpr std::uint64_t kMostHeldBytes = 1024 * 1024;

// Appends the lines to FILE.LST whole or not at all: on a failure the file is cut back to
// its length before the record, so no partial record stays in the listing.
void AppendRecord(RunState& state, std::vector<std::string> lines) {
  Platform& p = state.platform;
  std::uint64_t before = p.ChannelLength(kListChannel);
  if (state.config.DUPCHECK == "Y") {
    // Told in the log before it is written, with the identity of its file taken now: a kill
    // after the record leaves the next run what it needs to record its name, and a later
    // move or deletion in this run cannot lose the identity.
    IntentEntry intent;
    for (const std::string& line : lines) intent.length += line.size() + 2;
    // Where names go in groups and no copy follows, the record waits in memory with its line
    // of the log, for one write of many: nothing acts on its archive or reads FILE.LST
    // before its group is written, which writes it first.
    DuplicateIndexCache* const cache = state.index_cache.get();
    const std::uint64_t held = state.intent_log.held_bytes();
    const bool hold = cache != nullptr && cache->groups_records() && state.config.COPYMODE != "Y" &&
                      cache->RecordsSurelyFit(held + intent.length);
    if (cache != nullptr && held != 0 &&
        (!hold || held + intent.length > kMostHeldBytes ||
         (held + intent.length > kHeldBytes && cache->RecordsArrived()))) {
      cache->WriteHeldRecords(p, state.intent_log);
    }
    before = p.ChannelLength(kListChannel) + state.intent_log.held_bytes();
    // The records of the group before reach the disk alone: this one goes there only after
    // the log that tells it.
    if (!hold && cache != nullptr) cache->WaitForRecords();
    intent.offset = before;
    intent.crc = RecordCheck(lines);
    // Its bytes hashed where a reader held them (the look-ahead, as it tested the archive),
    // else read once now.
    intent.identity = Listed(state).IdentifyWithBytes(p, state.entry.FullPath);
    intent.name = state.entry.Name;
    intent.path = state.entry.FullPath;
    if (state.config.COPYMODE == "Y") {
      intent.copy = CopyDestination(state.config.COPYDIR, state.entry.Name);
    }
    state.record_identity = intent.identity;
    if (hold) {
      state.intent_sequence = state.intent_log.DescribeHeld(p, std::move(intent), std::move(lines));
      state.record_written = true;
      state.record_start = before;
      return;
    }
    state.intent_sequence = state.intent_log.Describe(p, std::move(intent));
  }
  try {
    for (const std::string& line : lines) p.WriteLine(kListChannel, line);
    p.FlushChannel(kListChannel, /*to_disk=*/false);
  } catch (const Failure&) {
    try {
      p.TruncateChannel(kListChannel, before);
    } catch (const Failure&) {
      // The failure of the append is the one to report.
    }
    DropIntent(state);
    throw;
  }
  state.record_written = true;
  state.record_start = before;
}

}  // namespace

void PadTo(std::string& line, std::size_t width, std::string_view field) {
  if (line.size() > width) throw Failure("record field past column " + std::to_string(width));
  line.append(width - line.size(), ' ');
  line += field;
}

Step WriteListingRecord(RunState& state) {
  const int count = state.DescriptionCount;
  std::vector<std::string> lines;
  lines.push_back(FirstLine(state, count >= 1 ? state.DescriptionLines[1] : ""));
  for (int i = 2; i <= count; ++i) {
    lines.push_back(std::string(31, ' ') + "| " + state.DescriptionLines[i]);
  }
  lines.push_back(kSeparator);
  AppendRecord(state, std::move(lines));

  Platform& p = state.platform;
  for (int i = 1; i <= count; ++i) {
    p.SetColours(kLightBlue, kBlack);
    p.ConsoleWriteLine(std::string(20, ' ') + state.DescriptionLines[i]);
  }
  p.ConsoleWriteLine("");
  return Step::HandleMissingDescription;
}

Step WritePlaceholderRecord(RunState& state) {
  // Never a placeholder behind a record already written for this line.
  if (state.Found == 0 && state.config.NODESC == "N" && !state.record_written) {
    AppendRecord(state, {FirstLine(state, kPlaceholder), kSeparator});
  }
  return Step::CopyArchive;
}

}  // namespace quillar
