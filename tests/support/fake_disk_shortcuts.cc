/*
 * Imitates disk flushes that run in the background, without any thread. A flush gets a number and
 * ends at once or, while hold_disk_flushes is set, when EndDiskFlushes or FinishFlush is called. A
 * failure from MaybeFail is noted at the start and thrown by FinishFlush, where a caller waits for
 * the result.
 */
#include "support/fake_disk_shortcuts.h"

#include "platform/interfaces/failure.h"

namespace quillar {

bool FakeDiskShortcuts::SurelyFits(int channel, std::uint64_t more_bytes) {
  (void)channel;
  // Without a disk_free value there is room for anything; an exact fit counts as fitting.
  return !fake_.disk_free || *fake_.disk_free >= more_bytes;
}

DiskFlush FakeDiskShortcuts::StartDiskFlush(std::string name, const char* operation) {
  PendingFlush flush;
  flush.name = std::move(name);
  try {
    fake_.MaybeFail(operation, flush.name);
  } catch (const Failure& failure) {
    flush.failure = failure.what();
  }
  const DiskFlush number = next_flush_++;
  // Stored before EndDiskFlushes runs, so that this flush is ended too.
  disk_flushes_[number] = std::move(flush);
  if (!hold_disk_flushes) EndDiskFlushes();
  return number;
}

DiskFlush FakeDiskShortcuts::StartFlushChannel(int channel) {
  const std::string name = fake_.OpenChannel(channel, "StartFlushChannel").key;
  fake_.flushes_.emplace_back(channel, true);
  return StartDiskFlush(name, "FlushChannel");
}

DiskFlush FakeDiskShortcuts::StartFlushChannelAfter(int channel, std::string_view own_file) {
  fake_.SyncOwnFile(own_file);
  return StartFlushChannel(channel);
}

DiskFlush FakeDiskShortcuts::StartAppendOwnLine(std::string_view file, std::string_view line) {
  // The text changes at once, even if the flush fails or is held. An unfinished last line is
  // closed first, so the new line stands alone.
  std::string& text = fake_.own_files[std::string(file)];
  if (!text.empty() && text.back() != '\n') text += '\n';
  text.append(line);
  text += '\n';
  return StartDiskFlush(std::string(file), "AppendOwnLine");
}

void FakeDiskShortcuts::EndDiskFlushes() {
  for (auto& [number, flush] : disk_flushes_) {
    // An ended flush stays in the map until FinishFlush, and this keeps its event from being
    // logged twice.
    if (flush.ended) continue;
    flush.ended = true;
    fake_.disk_events_.push_back("ended " + flush.name);
  }
}

bool FakeDiskShortcuts::FlushEnded(DiskFlush flush) {
  if (flush == 0) return true;
  return disk_flushes_.at(flush).ended;
}

void FakeDiskShortcuts::FinishFlush(DiskFlush flush) {
  if (flush == 0) return;
  PendingFlush& pending = disk_flushes_.at(flush);
  if (!pending.ended) {
    ++flushes_waited_for_;
    pending.ended = true;
    fake_.disk_events_.push_back("ended " + pending.name);
  }
  // Copied because erase destroys the entry; the number is used up even when the failure is
  // thrown.
  const std::optional<std::string> failure = pending.failure;
  disk_flushes_.erase(flush);
  if (failure) throw Failure(*failure);
}

}  // namespace quillar
