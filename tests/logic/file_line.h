#pragma once

#include <string>

namespace quillar {

/// A file line of the directory listing: name in columns 1-8, extension in 10-12, the size
/// text ending in column 26, the date in 29-36, then a time.
inline std::string FileLine(std::string name, std::string ext, std::string size,
                            std::string date = "05-31-94") {
  name.resize(8, ' ');
  ext.resize(3, ' ');
  std::string line = name + " " + ext;
  line += std::string(26 - line.size() - size.size(), ' ') + size;
  return line + "  " + date + "   4:15p";
}

}  // namespace quillar
