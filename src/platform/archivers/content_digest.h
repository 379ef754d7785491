#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/interfaces/platform.h"

namespace quillar {

/// The SHA-256 of `bytes` (libcrypto, with the processor's SHA instructions where it has
/// them). Throws `Failure` when libcrypto cannot make one.
Sha256 Sha256Of(std::string_view bytes);

/// The SHA-256 of a host file's bytes, read as a stream, when the file read is the one of
/// `identity` from its first byte to its last; nothing when it cannot be read, or changed.
std::optional<Sha256> Sha256OfFile(const std::filesystem::path& path, const FileIdentity& identity);

}  // namespace quillar
