#pragma once

#include <string>
#include <string_view>

namespace quillar {

/// True when a host file name is already a DOS 8.3 name: a name part of 1 to 8 and an
/// optional extension of 1 to 3 characters of the DOS set (letters, digits and
/// ! # $ & ' ( ) - @ ^ _ ` { } ~), at most one point, not a device name (CON, NUL, LPT1...).
/// Blanks, "<>|%", "*?", other punctuation and bytes above 127 are outside the set.
/// Case is not looked at.
bool IsDosName(std::string_view host_name);

/// The DOS name under which a host name is shown: upper-cased when it is a DOS name,
/// else the alias NAME~N.EXT built from a hash of the host name, the same on every run.
/// `force_alias` makes an alias also for a DOS name (a lower-case twin of an upper-case name).
std::string DosNameFor(std::string_view host_name, bool force_alias = false);

/// The alias of a host name for a given attempt: attempt 0 is what `DosNameFor` gives; a
/// directory in which two host names share an alias moves the later one on to attempt 1, 2...
/// The alias is two characters taken from the host name, four characters and a digit from
/// the hash ("BBK3F2~7"), and up to three characters of the host extension. Always a DOS name.
std::string DosAlias(std::string_view host_name, unsigned attempt);

/// A DOS name as DOS compares it: upper-cased, trailing blanks and a trailing point dropped.
/// Names are not cut to 8.3: a longer name matches nothing rather than a shorter file.
std::string NormaliseDosName(std::string_view name);

/// DOS wildcard match of a normalised name against a pattern, as COMMAND.COM matches them:
/// the name part and the extension are matched separately, "?" matches one character or
/// none at the end of a part, "*" matches the rest of its part (what follows it in that part
/// is ignored). "*.*" matches every name; "*" and "*." match only names without extension.
/// Case is not looked at.
bool MatchesDosPattern(std::string_view pattern, std::string_view dos_name);

/// True when the name holds "*" or "?".
bool HasWildcard(std::string_view name);

}  // namespace quillar
