#pragma once

#include <string_view>

namespace quillar {

/// The number that the longest leading part of a text forms: blanks, tabs, carriage returns
/// and line feeds are ignored anywhere; a decimal number with an optional "E" or "D"
/// exponent, "&H" hexadecimal, "&O" or "&" and a digit octal; no number gives 0.
/// Throws `Failure` for a value too large for a double or for a float.
float TextToNumber(std::string_view text);

/// The whole number nearest to a value, halves to the even one (2.5 gives 2).
double RoundHalfEven(double value);

}  // namespace quillar
