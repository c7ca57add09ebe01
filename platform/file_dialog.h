// File and folder choosers through zenity, when it is installed and a display
// exists; otherwise every dialog answers "cancelled" at once.
#pragma once
#include <string>
#include <vector>

namespace plat {

constexpr int kDialogMultiSelect = 1;
constexpr int kDialogSave = 2;
constexpr int kDialogFolder = 4;
constexpr int kDialogOverwritePrompt = 8;

struct FileDialogRequest {
  std::string title;
  std::string name;    // initial file name
  std::string folder;  // initial folder
  // Pairs of description and ";"-separated patterns.
  std::vector<std::pair<std::string, std::string>> filters;
  int flags = 0;
};

// True when a dialog can be shown at all.
bool FileDialogAvailable();
// The chosen full paths (several with kDialogMultiSelect); empty when the
// dialog was cancelled or cannot be shown.
std::vector<std::string> ShowFileDialog(const FileDialogRequest& request);

}  // namespace plat
