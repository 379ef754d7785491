#include "platform/host/command_tail.h"

#include <system_error>

#include "platform/dos/ascii.h"

namespace quillar {

namespace {

// The DOS name of one host component inside `directory`, or the component unchanged.
std::string DosComponent(const DosFileSystem& fs, const std::filesystem::path& directory,
                         const std::string& component) {
  if (component == "." || component == "..") return component;
  return fs.DosNameOf(directory, component);
}

std::string DosFormOfRelative(const DosFileSystem& fs, const std::filesystem::path& cwd,
                              const std::filesystem::path& relative) {
  std::string out;
  std::filesystem::path directory = cwd;
  for (const auto& part : relative) {
    const std::string component = part.string();
    if (component.empty()) continue;  // a trailing separator
    if (!out.empty()) out += '\\';
    out += DosComponent(fs, directory, component);
    directory /= part;
  }
  return out;
}

std::string DosFormOfArgument(const std::string& arg, const DosFileSystem& fs,
                              const std::filesystem::path& cwd) {
  if (arg.empty() || arg.find('\\') != std::string::npos) return arg;
  std::error_code ec;
  const std::filesystem::path path(arg);
  const std::filesystem::path host = path.is_absolute() ? path : cwd / path;
  if (path.is_absolute()) {
    // Also when it does not exist: the run then names a missing directory, where the host
    // form would reach DIR as a switch.
    return fs.ToDos(host.lexically_normal());
  }
  if (!std::filesystem::exists(host, ec)) return arg;
  return DosFormOfRelative(fs, cwd, path.lexically_normal());
}

}  // namespace

std::string BuildCommandTail(const std::vector<std::string>& args, const DosFileSystem& fs,
                             const std::filesystem::path& cwd) {
  std::string joined;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += DosFormOfArgument(args[i], fs, cwd);
  }
  std::size_t start = joined.find_first_not_of(' ');
  std::string tail = start == std::string::npos ? std::string() : joined.substr(start);
  return ToUpperAscii(tail);
}

}  // namespace quillar
