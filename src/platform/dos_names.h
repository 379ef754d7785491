#pragma once

#include <string>
#include <string_view>

namespace quillar {

/// True when a host file name is already a DOS 8.3 name: at most 8 + 3 characters of the
/// DOS set, at most one point, no blank, none of "<>|%" (case is not looked at).
bool IsDosName(std::string_view host_name);

/// The DOS name under which a host name is shown: upper-cased when it is a DOS name,
/// else the alias NAME~N.EXT built from a hash of the host name, the same on every run.
/// `force_alias` makes an alias also for a DOS name (a lower-case twin of an upper-case name).
std::string DosNameFor(std::string_view host_name, bool force_alias = false);

/// A DOS name as DOS compares it: upper-cased, trailing blanks and a trailing point dropped.
std::string NormaliseDosName(std::string_view name);

/// DOS wildcard match of a normalised name against a pattern ("*" and "?" in the name part
/// and the extension part, as COMMAND.COM matches them). Case is not looked at.
bool MatchesDosPattern(std::string_view pattern, std::string_view dos_name);

/// True when the name holds "*" or "?".
bool HasWildcard(std::string_view name);

}  // namespace quillar
