#pragma once

namespace quillar {

/// The channels of the run: QUIL.CFG and then FILE.LST; the captured listing; the test batch,
/// then the archive, then FILE_ID.DIZ for reading; FILE.IDX; FILE_ID.DIZ for rewriting.
inline constexpr int kConfigChannel = 1;
inline constexpr int kListChannel = 1;
inline constexpr int kListingChannel = 2;
inline constexpr int kArchiveChannel = 3;
inline constexpr int kIndexChannel = 4;
inline constexpr int kRewriteChannel = 5;
/// The captured listing read once more, ahead, for the names the duplicate checks will ask
/// for; open only while it is read.
inline constexpr int kExpectedNamesChannel = 6;
/// The lowest and the highest channel the run uses, for the closing of every channel.
inline constexpr int kFirstChannel = 1;
inline constexpr int kLastChannel = 5;

}  // namespace quillar
