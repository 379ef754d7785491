// How long a piece of work takes, for the timing programs.
#pragma once

#include <chrono>

template <typename Body>
double Milliseconds(Body body) {
  const auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}
