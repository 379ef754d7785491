// TYPE and VER.

#include <fstream>
#include <iterator>

#include "platform/shell/command_table.h"

namespace quillar {

// Writes the files to the output in argument order, with nothing between them.
std::optional<int> RunType(CommandContext& context, const std::vector<std::string>& args) {
  if (args.empty()) {
    context.err.Write("Required parameter missing\r\n");
    return std::nullopt;
  }
  for (const std::string& name : args) {
    std::optional<std::filesystem::path> host = context.fs.Resolve(name, context.cwd);
    std::ifstream file;
    if (host && std::filesystem::is_regular_file(*host)) file.open(*host, std::ios::binary);
    if (!file) {
      WriteLine(context.err, "File not found - " + name);
      continue;
    }
    // The whole file is in memory before any of it is written, so the cut below comes first. The
    // extra parentheses keep this from parsing as a function declaration.
    std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A DOS text file ends at its first Ctrl-Z.
    std::size_t end = data.find('\x1a');
    // The mark goes too: `AB`, 0x1A, `CD` prints `AB`, and a file starting with the mark prints
    // nothing.
    if (end != std::string::npos) data.resize(end);
    context.out.Write(data);
  }
  return std::nullopt;
}

std::optional<int> RunVer(CommandContext& context, const std::vector<std::string>&) {
  context.out.Write("\r\nQuilcmd, the QUILLAR command interpreter, version 1.0\r\n\r\n");
  return std::nullopt;
}

}  // namespace quillar
