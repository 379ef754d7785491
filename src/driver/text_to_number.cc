/*
 * Reads a number from the front of a text and rounds doubles to whole numbers. TextToNumber first
 * drops the ignored characters, then picks the base from the prefix: WholeNumber takes the "&"
 * forms, DecimalPrefix cuts out what strtod may see. Both paths meet in one range check before the
 * value is narrowed to float.
 */
#include "driver/text_to_number.h"

#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos/ascii.h"
#include "platform/interfaces/failure.h"

namespace quillar {

namespace {

bool IsIgnored(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Builds the value digit by digit: "1F" in base 16 gives 1 * 16 + 15 = 31. A digit outside the
// base ends the number, so "18" in base 8 gives 1.
double WholeNumber(std::string_view digits, int base) {
  double value = 0;
  for (char c : digits) {
    const int d =
        std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : ToUpperAscii(c) - 'A' + 10;
    if (d < 0 || d >= base) break;
    value = value * base + d;
    // Once infinite the value stays so; TextToNumber turns it into a Failure.
    if (!std::isfinite(value)) break;
  }
  return value;
}

// The decimal number at the start of `s` in the form strtod reads ("D" exponents as "E").
std::string DecimalPrefix(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) out += s[i++];
  bool point = false;
  bool digits = false;
  for (; i < s.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      out += s[i];
      digits = true;
    } else if (s[i] == '.' && !point) {
      out += s[i];
      point = true;
    } else {
      break;
    }
  }
  // A sign or a point alone is no number: "-." gives 0.
  if (!digits) return "0";
  if (i < s.size() && std::strchr("EeDd", s[i]) != nullptr) {
    std::string exponent = "E";
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) exponent += s[j++];
    const std::size_t first_digit = j;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) exponent += s[j++];
    // The exponent counts only with a digit in it: "2D5" becomes "2E5", but "2D+" stays "2".
    if (j > first_digit) out += exponent;
  }
  return out;
}

}  // namespace

float TextToNumber(std::string_view text) {
  std::string s;
  for (char c : text) {
    // Dropped between digits too, so "1 2" reads as 12.
    if (!IsIgnored(c)) s += c;
  }
  double value = 0;
  if (s.size() >= 2 && s[0] == '&') {
    const char kind = ToUpperAscii(s[1]);
    if (kind == 'H') {
      value = WholeNumber(std::string_view(s).substr(2), 16);
    } else if (kind == 'O') {
      value = WholeNumber(std::string_view(s).substr(2), 8);
    } else if (std::isdigit(static_cast<unsigned char>(s[1]))) {
      // Without a letter the digit after "&" belongs to the number, hence substr(1): "&10" gives
      // 8. Another character there leaves the value 0.
      value = WholeNumber(std::string_view(s).substr(1), 8);
    }
  } else {
    value = std::strtod(DecimalPrefix(s).c_str(), nullptr);
  }
  if (!std::isfinite(value) || std::fabs(value) == HUGE_VAL) {
    throw Failure("number too large: " + std::string(text));
  }
  // A double such as 1E39 is finite but beyond the float range, where the cast would be undefined.
  if (std::fabs(value) > FLT_MAX) throw Failure("number too large: " + std::string(text));
  return static_cast<float>(value);
}

double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1;
  // Exactly halfway, the even neighbour wins: 3.5 has floor 3, which is odd, and gives 4; -2.5 has
  // floor -3 and gives -2.
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

}  // namespace quillar
