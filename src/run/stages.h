#pragma once

namespace quillar {

/// The error stages: what the run was doing when a failure came, so the recovery knows where
/// to go on. Stages 1, 2, 3 and 8 end the run with a message; 7 is never set.
inline constexpr int kStageUsage = 0;           ///< before the configuration: the usage text
inline constexpr int kStageConfiguration = 1;   ///< reading QUIL.CFG
inline constexpr int kStageCaptureListing = 2;  ///< the DIR into the listing file
inline constexpr int kStageFileList = 3;        ///< opening FILE.LST
inline constexpr int kStageArchive = 4;         ///< the listing, then the probe of an archive
inline constexpr int kStageDescription = 5;     ///< reading FILE_ID.DIZ
inline constexpr int kStageIndex = 6;           ///< probing FILE.IDX
inline constexpr int kStageMaxdiz = 8;          ///< turning MAXDIZ into a number

}  // namespace quillar
