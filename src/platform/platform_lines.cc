/*
 * Hands a channel's lines to a callback one by one, testing for the end of the file before each
 * read.
 */
#include "platform/platform.h"

namespace quillar {

void Platform::ReadEveryLine(int channel, const std::function<void(std::string_view)>& line) {
  while (!AtEndOfFile(channel)) line(ReadLine(channel));
}

}  // namespace quillar
