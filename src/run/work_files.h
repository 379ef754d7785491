#pragma once

#include <string_view>

namespace quillar {

/// The files of the run in the current directory, each spelled the same way everywhere (DOS
/// matches them without regard to case).
inline constexpr std::string_view kConfigFile = "QUIL.CFG";
/// Standard input of the ZIP extraction: the answer to its overwrite question.
inline constexpr std::string_view kAnswerFile = "QUIL.DAT";
inline constexpr std::string_view kFileList = "FILE.LST";
inline constexpr std::string_view kIndexFile = "FILE.IDX";
/// The captured directory listing.
inline constexpr std::string_view kListingFile = "!!!!!!!!.TMP";
/// The test batch file.
inline constexpr std::string_view kTestBatch = "@@@@@@@@.BAT";
/// The description extracted from the current archive.
inline constexpr std::string_view kDescriptionFile = "FILE_ID.DIZ";

}  // namespace quillar
