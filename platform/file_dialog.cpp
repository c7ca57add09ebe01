#include "platform/file_dialog.h"

#include <cstdlib>

#include "platform/process.h"

namespace plat {

namespace {

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

// zenity takes patterns separated by blanks.
std::string ZenityPatterns(std::string patterns) {
  for (char& c : patterns)
    if (c == ';') c = ' ';
  return patterns;
}

}  // namespace

bool FileDialogAvailable() { return HasDisplay() && ProgramAvailable("zenity"); }

std::vector<std::string> ShowFileDialog(const FileDialogRequest& request) {
  std::vector<std::string> chosen;
  if (!FileDialogAvailable()) return chosen;
  // Every outside text is one argument of its own option: nothing can add options.
  std::vector<std::string> args{"--file-selection", "--title=" + request.title};
  if (request.flags & kDialogFolder) {
    args.push_back("--directory");
  } else {
    if (request.flags & kDialogSave) args.push_back("--save");
    if ((request.flags & kDialogSave) && (request.flags & kDialogOverwritePrompt))
      args.push_back("--confirm-overwrite");
    if (request.flags & kDialogMultiSelect) args.push_back("--multiple");
    for (const auto& [description, patterns] : request.filters)
      args.push_back("--file-filter=" + description + " | " + ZenityPatterns(patterns));
  }
  args.push_back("--separator=\n");
  std::string start = request.folder;
  if (!start.empty() && start.back() != '/') start += '/';
  start += request.name;
  if (!start.empty()) args.push_back("--filename=" + start);
  std::string output;
  int code = -1;
  if (!RunAndCapture("zenity", args, &output, &code) || code != 0) return chosen;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    if (end > at) chosen.push_back(output.substr(at, end - at));
    at = end + 1;
  }
  return chosen;
}

}  // namespace plat
